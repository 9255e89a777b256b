/*
 * Tests how dropped video files become upload queue rows. DropFiles and MakeDroppedItems make one
 * item for each file and website pair. They go file by file, keeping the given website order. An
 * item is Ready when the website's form can be completed, and otherwise EditFirst with a reason.
 * MakeDroppedItem builds a single such item. ChooseDropWebsites reads stored settings to pick the
 * websites for a drop, or to decide that the user must be asked. The fixtures first write the
 * language file, catalogue and video files into the test folder.
 */
#include "../dataentry/DataEntryFixture.h"
#include "QueueFixture.h"
#include "application/uDropFiles.h"
#include "catalogue/uUploadXMLInterface.h"
#include "common/uFileUtils.h"
#include "settings/uSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using test::DataEntryTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Complete's form holds only a title, space-separated tags and the upload file. Incomplete adds a
// custom Studio field, and NoForm has no FormBuilder at all, so the three websites give three
// different outcomes.
const char* const kCatalogue = R"(<Services>
  <Service name="Complete"><FormBuilder><title/><tags Separator=" "/><uploadfile/></FormBuilder></Service>
  <Service name="Incomplete">
    <FormBuilder><title/><customfield Name="studio" DisplayName="Studio"/><uploadfile/></FormBuilder>
  </Service>
  <Service name="NoForm"><Uploader/></Service>
</Services>
)";

class DropFilesTest : public test::QueueTest {
protected:
    TUploadQueue queue;
};

TEST_F(DropFilesTest, TwoFilesOnThreeWebsitesMakeSixRowsWithTheirReasons) {
    // Inserting before the closing Language tag gives cSAllFieldsRequired an English text, so the
    // Incomplete rows' reason can be matched on "fill in".
    std::string texts = test::kEnglishTexts;
    texts.insert(texts.find("</Language>"),
                 "  <string name=\"cSAllFieldsRequired\">Please fill in all fields.</string>\n");
    WriteLanguage("English", texts);
    const auto catalogueFile = FolderPath("catalogue.xml");
    WriteFileAtomically(catalogueFile, kCatalogue);
    const TUploadXMLInterface catalogue(catalogueFile, TCatalogueTrust::UnsignedDraft);
    // An item already queued means the dropped rows start at index 1, which shows the drop appends
    // after existing rows.
    queue.AppendItem(Item("already there"));
    const std::vector<std::string> files = {VideoFile("sea.mp4"), VideoFile("city.mp4")};

    // The callback gets an item and an index. The last check shows its Tags change reaches the
    // first file's Complete row.
    const auto dropped = DropFiles(queue, files, {"Complete", "Incomplete", "NoForm"}, catalogue,
                                   [](TUploadItem& item, std::size_t) { item.Tags = "holiday"; });

    // Two files times three websites give six entries, and with the earlier item the queue holds
    // seven.
    ASSERT_EQ(dropped.size(), 6u);
    ASSERT_EQ(queue.Count(), 7u);
    // Rows are file by file, with websites in the order passed. Incomplete's reason carries the
    // translated all-fields text, and NoForm's names the website.
    const std::vector<std::tuple<std::string, std::string, TRowKind, std::string>> expected = {
        {"Complete", "sea", TRowKind::Ready, ""},
        {"Incomplete", "sea", TRowKind::EditFirst, "fill in"},
        {"NoForm", "sea", TRowKind::EditFirst, "NoForm"},
        {"Complete", "city", TRowKind::Ready, ""},
        {"Incomplete", "city", TRowKind::EditFirst, "fill in"},
        {"NoForm", "city", TRowKind::EditFirst, "NoForm"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [website, title, kind, reason] = expected[i];
        const TQueueRowPtr& row = dropped[i].Row;
        // Row i sits after the pre-existing item, so its queue index is i + 1.
        EXPECT_EQ(queue.IndexOf(row.get()), i + 1) << i;
        EXPECT_EQ(row->Item()->Website, website) << i;
        EXPECT_EQ(row->Item()->Title, title) << i;
        EXPECT_EQ(row->Kind(), kind) << i;
        // An empty expected reason is checked for equality, because HasSubstr("") would match any
        // reason.
        if (reason.empty()) {
            EXPECT_EQ(dropped[i].Reason, "") << i;
        } else {
            EXPECT_THAT(dropped[i].Reason, HasSubstr(reason)) << i;
        }
    }
    EXPECT_EQ(dropped[0].Row->Item()->Tags, "holiday") << "the options reach the completed item";
}

class DroppedItemsTest : public DataEntryTest {
protected:
    // LoadServices runs in the constructor, so every test here works with an already loaded
    // catalogue read from the file test::kDropCatalogue was written to.
    DroppedItemsTest()
        : catalogue(folder.Write("UploadServices.enc", test::kDropCatalogue),
                    TCatalogueTrust::UnsignedDraft) {
        catalogue.LoadServices();
    }

    // Writes a small file with content "video" under videos/ and returns its full path.
    std::string Video(const std::string& name) { return folder.Write("videos/" + name, "video").string(); }

    TUploadXMLInterface catalogue;
};

TEST_F(DroppedItemsTest, CompleteWebsiteGivesAReadyItem) {
    WriteRegString(SiteKey("Complete"), "Category", "Sports");
    const std::string path = Video("summer,sea;summer.mp4");
    // The website is given as " Complete " and comes back as "Complete", so the name is trimmed.
    const TUploadItem item = MakeDroppedItem(path, " Complete ", catalogue);
    EXPECT_EQ(item.Results.Status, "Ready");
    EXPECT_EQ(item.Website, "Complete");
    EXPECT_EQ(item.Filename, path);
    // Title and description are the file name without ".mp4", punctuation kept.
    EXPECT_EQ(item.Title, "summer,sea;summer");
    EXPECT_EQ(item.Description, "summer,sea;summer");
    // Tags from "summer,sea;summer" are split at the comma and the semicolon and joined by a
    // space. The repeated "summer" appears once.
    EXPECT_EQ(item.Tags, "summer sea");
    EXPECT_EQ(item.Category, "17") << "the remembered choice";
}

TEST_F(DroppedItemsTest, ExtensionIsRemovedWhereverItStands) {
    // "My.mp4.mp4" yields "My", so every ".mp4" is removed, not only the last one.
    const TUploadItem item = MakeDroppedItem(Video("My.mp4.mp4"), "Complete", catalogue);
    EXPECT_EQ(item.Title, "My");
    EXPECT_EQ(item.Category, "10") << "the first entry without a remembered choice";
}

TEST_F(DroppedItemsTest, IncompleteWebsiteNeedsEditing) {
    EXPECT_EQ(MakeDroppedItem(Video("clip.mp4"), "Incomplete", catalogue).Results.Status, "EditFirst");
}

TEST_F(DroppedItemsTest, DropGivesFileByFileItemsInWebsiteOrder) {
    const std::string first = Video("first.avi");
    const std::string second = Video("second.avi");
    // "Gone" still gets a row for each file, marked EditFirst like Incomplete.
    const std::vector<TDroppedItem> items =
        MakeDroppedItems({first, second}, {"Gone", "Complete", "Incomplete"}, catalogue);
    std::vector<std::string> rows;
    for (const auto& [item, reason] : items) {
        rows.push_back(item.Title + "@" + item.Website + "=" + item.Results.Status);
        // Only Complete rows have an empty reason, and every other row carries one.
        EXPECT_EQ(reason.empty(), item.Website == "Complete") << item.Website;
    }
    EXPECT_THAT(rows,
                ElementsAre("first@Gone=EditFirst", "first@Complete=Ready", "first@Incomplete=EditFirst",
                            "second@Gone=EditFirst", "second@Complete=Ready", "second@Incomplete=EditFirst"));
}

// settings writes registry values before ChooseDropWebsites runs; askUser and websites are the
// expected result, and name labels the case.
struct TChoiceCase {
    const char* name;
    std::function<void()> settings;
    bool askUser;
    std::vector<std::string> websites;
};

class DropWebsiteChoice : public DataEntryTest, public ::testing::WithParamInterface<TChoiceCase> {};

TEST_P(DropWebsiteChoice, FollowsTheSettings) {
    GetParam().settings();
    const TDropWebsites choice = ChooseDropWebsites();
    EXPECT_EQ(choice.AskUser, GetParam().askUser);
    EXPECT_EQ(choice.Websites, GetParam().websites);
}

// FirstUse, with no settings, gives a single empty website name and no dialog. DialogOn asks the
// user and lists no websites even though SelWebsites is stored.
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
                                      // The trailing CRLF adds no empty entry, giving {"A", "B"},
                                      // and LastUsedWebsite is ignored while SelWebsites is set.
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
