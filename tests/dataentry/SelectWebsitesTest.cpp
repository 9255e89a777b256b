/*
 * These tests check how TSelectWebsitesModel ticks websites from the saved "SelWebsites" and
 * "SelWebsitesDialog" values under kSettingsKey, and how Confirm writes the choice back. The saved
 * choice is a list of names, each ending in "\r\n". The model reads both values when it is
 * constructed, so each case writes the settings first and then builds a fresh model. DontShowAgain
 * is the negation of the saved dialog flag. The tests expect a missing flag to count as false.
 */
#include "DataEntryFixture.h"
#include "dataentry/uSelectWebsites.h"
#include "settings/uSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using test::DataEntryTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The order of this catalogue fixes the order that Selected returns: remembered
// "clipshare\r\nDEMOTUBE" comes back as DemoTube then Clipshare. DemoTube is the one ticked by
// default.
const std::vector<std::string> kWebsites = {"DemoTube", "DemoTube Open", "Clipshare"};

class SelectWebsitesTest : public DataEntryTest {};

TEST_F(SelectWebsitesTest, WhatIsTickedWhenTheDialogOpens) {
    struct TCase {
        const char* Name;
        std::optional<std::string> Remembered;
        std::optional<bool> Dialog;
        std::vector<std::string> Ticked;
        bool DontShowAgain;
    };
    const std::vector<TCase> cases = {
        {"first use", std::nullopt, std::nullopt, {"DemoTube"}, true},
        {"remembered, any letter case", "clipshare\r\nDEMOTUBE\r\n", true, {"DemoTube", "Clipshare"}, false},
        {"a remembered name gone from the catalogue",
         "Gone\r\nDemoTube Open\r\n",
         false,
         {"DemoTube Open"},
         true},
        {"none of the remembered names left", "Gone\r\n", std::nullopt, {}, true},
        {"a blank choice", "  ", true, {"DemoTube"}, false},
    };
    // Each case shares the fixture's settings with the cases before it, so the settings are reset
    // at the end of each case.
    for (const TCase& c : cases) {
        if (c.Remembered) {
            WriteRegString(kSettingsKey, "SelWebsites", *c.Remembered);
        }
        if (c.Dialog) {
            WriteRegBool(kSettingsKey, "SelWebsitesDialog", *c.Dialog);
        }
        const TSelectWebsitesModel model(kWebsites);
        EXPECT_EQ(model.Selected(), c.Ticked) << c.Name;
        EXPECT_EQ(model.DontShowAgain, c.DontShowAgain) << c.Name;
        // The reset writes an empty string and false rather than deleting the values. So the
        // fourth case, which writes no dialog flag, reads false and expects DontShowAgain to be
        // true.
        WriteRegString(kSettingsKey, "SelWebsites", "");
        WriteRegBool(kSettingsKey, "SelWebsitesDialog", false);
    }
}

// Confirm returns a message and stores nothing when no line is ticked. It returns nullopt when it
// succeeds. It saves the ticked names in catalogue order and stores the dialog flag as the
// negation of DontShowAgain.
TEST_F(SelectWebsitesTest, OKStoresTheChoiceAndNothingWithoutOne) {
    TSelectWebsitesModel model(kWebsites);
    model.DeselectAll();
    EXPECT_EQ(model.Confirm(), "Please select at least one website");
    EXPECT_EQ(ReadRegString(kSettingsKey, "SelWebsites"), "");

    model.SelectAll();
    model.DontShowAgain = true;
    EXPECT_EQ(model.Confirm(), std::nullopt);
    EXPECT_EQ(ReadRegString(kSettingsKey, "SelWebsites"), "DemoTube\r\nDemoTube Open\r\nClipshare\r\n");
    EXPECT_FALSE(ReadRegBool(kSettingsKey, "SelWebsitesDialog"))
        << "the next drop uses the choice without asking";

    model.Lines[0].Checked = false;
    model.DontShowAgain = false;
    EXPECT_EQ(model.Confirm(), std::nullopt);
    // A second model built from the same catalogue reads back what Confirm saved. This proves the
    // write and the read agree.
    EXPECT_THAT(TSelectWebsitesModel(kWebsites).Selected(), ElementsAre("DemoTube Open", "Clipshare"));
    EXPECT_TRUE(ReadRegBool(kSettingsKey, "SelWebsitesDialog"));
    // With an empty catalogue, nothing is ticked, even though a choice was saved.
    EXPECT_THAT(TSelectWebsitesModel({}).Selected(), IsEmpty());
}

TEST_F(SelectWebsitesTest, OwnWebsitesAreMarkedAndChosenByTheirPlainName) {
    WriteRegString(kSettingsKey, "SelWebsites", "Clipshare\r\n");
    // The second argument lists the user's own websites. "Gone" is not in the catalogue, so no
    // line is marked for it.
    TSelectWebsitesModel model(kWebsites, {"Clipshare", "Gone"});
    std::vector<std::string> captions;
    for (const TWebsiteChoice& line : model.Lines) {
        captions.push_back(line.Caption());
    }
    EXPECT_THAT(captions, ElementsAre("DemoTube", "DemoTube Open", "Clipshare (own)"));
    EXPECT_THAT(model.Selected(), ElementsAre("Clipshare"));
    // Only the plain name is saved, never the " (own)" caption, so the saved choice matches
    // catalogue names on the next load.
    EXPECT_EQ(model.Confirm(), std::nullopt);
    EXPECT_EQ(ReadRegString(kSettingsKey, "SelWebsites"), "Clipshare\r\n");
}

} // namespace
} // namespace quillora
