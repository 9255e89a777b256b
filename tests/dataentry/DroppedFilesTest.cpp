/*
 * Tests of turning dropped video files into upload items: MakeDroppedItem fills an item for one
 * website from the file name and remembered choices and marks it Ready when the website's form
 * accepts it, or EditFirst otherwise. PrepareDroppedItem does the same on an existing item and
 * returns the reason it could not. MakeDroppedItems repeats this for every file and website, and
 * ChooseDropWebsites reads from settings which websites a drop goes to and whether to ask. The
 * fixture loads a catalogue of four websites whose forms a file completes, leaves incomplete,
 * cannot be read, or lacks.
 */
#include "DataEntryFixture.h"
#include "dataentry/uDroppedFiles.h"
#include "settings/uSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using test::DataEntryTest;
using ::testing::ElementsAre;
using ::testing::FieldsAre;
using ::testing::HasSubstr;

// "Incomplete" has a custom field that no file name can fill; "Broken" has a non-numeric
// MaxLength; "NoForm" has no FormBuilder element at all.
const char* const kCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<Services>
  <Service name="Complete">
    <FormBuilder>
      <dictionaries>
        <dictionary Name="Cats"><item Name="Music" Value="10"/><item Name="Sports" Value="17"/></dictionary>
      </dictionaries>
      <title/>
      <description DataType="memo"/>
      <tags InvalidChars=",;" Separator=" " RemoveDuplicates="true"/>
      <category DataType="dropdown" dictionary="Cats"/>
      <uploadfile/>
    </FormBuilder>
  </Service>
  <!-- a website that asks for more than a file gives -->
  <Service name="Incomplete">
    <FormBuilder><title/><customfield Name="studio" DisplayName="Studio"/><uploadfile/></FormBuilder>
  </Service>
  <Service name="Broken"><FormBuilder><title MaxLength="x"/></FormBuilder></Service>
  <Service name="NoForm"><Uploader/></Service>
</Services>
)";

class DroppedFilesTest : public DataEntryTest {
protected:
    // Opened with no trust argument, unlike the dialog tests.
    DroppedFilesTest() : catalogue(folder.Write("UploadServices.enc", kCatalogue)) {
        catalogue.LoadServices();
    }

    // Every video is a small real file under "videos/", and the full path is returned for use as
    // the item's file name.
    std::string Video(const std::string& name) { return folder.Write("videos/" + name, "video").string(); }

    TUploadXMLInterface catalogue;
};

TEST_F(DroppedFilesTest, CompleteWebsiteGivesAReadyItem) {
    WriteRegString(SiteKey("Complete"), "Category", "Sports");
    const std::string path = Video("summer,sea;summer.mp4");
    // The website name is given with spaces around it and still matches "Complete".
    const TUploadItem item = MakeDroppedItem(path, " Complete ", catalogue);
    EXPECT_EQ(item.Results.Status, "Ready");
    EXPECT_EQ(item.Website, "Complete");
    EXPECT_EQ(item.Filename, path);
    // Title and description take the file name without its extension, commas and semicolons kept;
    // only tags are cleaned, where "," and ";" split words and the repeated "summer" is dropped,
    // giving "summer sea".
    EXPECT_EQ(item.Title, "summer,sea;summer");
    EXPECT_EQ(item.Description, "summer,sea;summer");
    EXPECT_EQ(item.Tags, "summer sea");
    EXPECT_EQ(item.Category, "17") << "the remembered choice";
}

TEST_F(DroppedFilesTest, ExtensionIsRemovedWhereverItStands) {
    const TUploadItem item = MakeDroppedItem(Video("My.mp4.mp4"), "Complete", catalogue);
    // "My.mp4.mp4" gives "My": the extension is taken out at each place it occurs, not just at the
    // end.
    EXPECT_EQ(item.Title, "My");
    // Without a remembered choice the category takes the dictionary's first entry, Music with
    // value "10".
    EXPECT_EQ(item.Category, "10") << "the first entry without a remembered choice";
}

TEST_F(DroppedFilesTest, IncompleteWebsiteGivesAnItemToEdit) {
    TUploadItem item;
    item.Website = "Incomplete";
    item.Title = "clip";
    item.Filename = Video("clip.mp4");
    item.CustomFields = {{"other", "dropped"}};
    std::string reason;
    EXPECT_FALSE(PrepareDroppedItem(item, catalogue, &reason));
    // The reason puts the field's display name before the message, as "Studio: AllFieldsRequired".
    EXPECT_EQ(reason, "Studio: AllFieldsRequired") << "the empty field is named";
    EXPECT_EQ(item.Title, "clip");
    // The dropped item's own custom field "other" is gone and the form's empty "studio" field is
    // there instead, while the title is kept.
    EXPECT_THAT(item.CustomFields, ElementsAre(FieldsAre("studio", "")))
        << "the item is made anew from the website's form";
    EXPECT_EQ(MakeDroppedItem(Video("clip.mp4"), "Incomplete", catalogue).Results.Status, "EditFirst");
}

struct TUnpreparedCase {
    const char* website;
    const char* reason;
};

// Each case fails to prepare for a different cause: blank website, a name not in the catalogue, a
// website with no form, and an unreadable form. Each reason names the website in quotes or quotes
// the bad attribute.
class UnpreparedItems : public DroppedFilesTest, public ::testing::WithParamInterface<TUnpreparedCase> {};

TEST_P(UnpreparedItems, StayAsTheyWereAndNeedEditing) {
    TUploadItem item;
    item.Website = GetParam().website;
    item.Title = "clip";
    item.Filename = Video("clip.mp4");
    const TUploadItem before = item;
    std::string reason;
    EXPECT_FALSE(PrepareDroppedItem(item, catalogue, &reason));
    EXPECT_THAT(reason, HasSubstr(GetParam().reason));
    // A failed preparation leaves the website, title and file name as they were given.
    EXPECT_EQ(item.Website, before.Website);
    EXPECT_EQ(item.Title, before.Title);
    EXPECT_EQ(item.Filename, before.Filename);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnpreparedItems,
                         ::testing::Values(TUnpreparedCase{"", "no website"},
                                           TUnpreparedCase{" \t", "no website"},
                                           TUnpreparedCase{"Gone", "\"Gone\""},
                                           TUnpreparedCase{"NoForm", "\"NoForm\""},
                                           TUnpreparedCase{"Broken", "MaxLength=\"x\""}));

TEST_F(DroppedFilesTest, UnreadableCatalogueLeavesEveryItemToEdit) {
    // The catalogue text stops in the middle of an element, so no website can be found and
    // preparation gives a non-empty reason.
    TUploadXMLInterface broken(folder.Write("broken.enc", "<Services><Service"));
    broken.LoadServices();
    TUploadItem item;
    item.Website = "Complete";
    std::string reason;
    EXPECT_FALSE(PrepareDroppedItem(item, broken, &reason));
    EXPECT_FALSE(reason.empty());
}

TEST_F(DroppedFilesTest, DropGivesFileByFileItemsInWebsiteOrder) {
    const std::string first = Video("first.avi");
    const std::string second = Video("second.avi");
    const std::vector<TDroppedItem> items =
        MakeDroppedItems({first, second}, {"Gone", "Complete", "Incomplete"}, catalogue);
    std::vector<std::string> rows;
    for (const auto& [item, reason] : items) {
        rows.push_back(item.Title + "@" + item.Website + "=" + item.Results.Status);
        // The reason is empty exactly for items marked Ready.
        EXPECT_EQ(reason.empty(), item.Website == "Complete") << item.Website;
    }
    EXPECT_THAT(rows,
                ElementsAre("first@Gone=EditFirst", "first@Complete=Ready", "first@Incomplete=EditFirst",
                            "second@Gone=EditFirst", "second@Complete=Ready", "second@Incomplete=EditFirst"));
}

struct TChoiceCase {
    const char* name;
    std::function<void()> settings;
    bool askUser;
    std::vector<std::string> websites;
};

class DropWebsiteChoice : public DataEntryTest, public ::testing::WithParamInterface<TChoiceCase> {};

TEST_P(DropWebsiteChoice, FollowsTheSettings) {
    // Each case writes its settings into the fixture's own settings file before the choice is
    // read.
    GetParam().settings();
    const TDropWebsites choice = ChooseDropWebsites();
    EXPECT_EQ(choice.AskUser, GetParam().askUser);
    EXPECT_EQ(choice.Websites, GetParam().websites);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DropWebsiteChoice,
    ::testing::Values(TChoiceCase{"FirstUse", [] {}, false, {""}},
                      TChoiceCase{"DialogOn",
                                  [] {
                                      WriteRegBool(kSettingsKey, "SelWebsitesDialog", true);
                                      WriteRegString(kSettingsKey, "SelWebsites", "A\r\n");
                                  },
                                  true,
                                  {}},
                      TChoiceCase{"RememberedWebsites",
                                  [] {
                                      WriteRegBool(kSettingsKey, "SelWebsitesDialog", false);
                                      WriteRegString(kSettingsKey, "SelWebsites", "A\r\nB\r\n");
                                      WriteRegString(kSettingsKey, "LastUsedWebsite", "C");
                                  },
                                  false,
                                  {"A", "B"}},
                      TChoiceCase{"LastUsedWebsite",
                                  [] { WriteRegString(kSettingsKey, "LastUsedWebsite", "C"); },
                                  false,
                                  {"C"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace quillora
