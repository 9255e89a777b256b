#include "QueueFixture.h"
#include "application/uDropFiles.h"
#include "catalogue/uUploadXMLInterface.h"
#include "common/uFileUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using ::testing::HasSubstr;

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
    std::string texts = test::kEnglishTexts;
    texts.insert(texts.find("</Language>"),
                 "  <string name=\"cSAllFieldsRequired\">Please fill in all fields.</string>\n");
    WriteLanguage("English", texts);
    const auto catalogueFile = FolderPath("catalogue.xml");
    WriteFileAtomically(catalogueFile, kCatalogue);
    const TUploadXMLInterface catalogue(catalogueFile);
    queue.AppendItem(Item("already there"));
    const std::vector<std::string> files = {VideoFile("sea.mp4"), VideoFile("city.mp4")};

    const auto dropped = DropFiles(queue, files, {"Complete", "Incomplete", "NoForm"}, catalogue,
                                   [](TUploadItem& item, std::size_t) { item.Tags = "holiday"; });

    ASSERT_EQ(dropped.size(), 6u);
    ASSERT_EQ(queue.Count(), 7u);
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
        EXPECT_EQ(queue.IndexOf(row.get()), i + 1) << i;
        EXPECT_EQ(row->Item()->Website, website) << i;
        EXPECT_EQ(row->Item()->Title, title) << i;
        EXPECT_EQ(row->Kind(), kind) << i;
        if (reason.empty()) {
            EXPECT_EQ(dropped[i].Reason, "") << i;
        } else {
            EXPECT_THAT(dropped[i].Reason, HasSubstr(reason)) << i;
        }
    }
    EXPECT_EQ(dropped[0].Row->Item()->Tags, "holiday") << "the options reach the completed item";
}

} // namespace
} // namespace quillora
