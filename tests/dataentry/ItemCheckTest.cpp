/*
 * Holds the add/edit dialog model and dialog-free item completion to one result for the same
 * input. A catalogue with the single service "Tube" is written into the fixture's temporary folder
 * and loaded. Each parameter case edits a valid item. The test then runs TAddVideoModel::Check on
 * one side, and LoadWebsiteForm, FormItem, CleanUpItemKeywords and InvalidItemField in that order
 * on the other. Both outcomes must equal the case's message, and the keywords read from the
 * dialog's panel must equal those of the completed item.
 */
#include "DataEntryFixture.h"
#include "dataentry/uAddVideoModel.h"
#include "dataentry/uItemCompletion.h"
#include "dataentry/uWebsiteForm.h"

#include <functional>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using test::DataEntryTest;
using test::TTempFolder;

// A form with a rule of every kind, two custom fields of one name, and fields that are never checked:
// a hidden field and a field of an unknown data type that no value passes or fills.
const char* const kCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<Services>
  <Service name="Tube">
    <FormBuilder>
      <dictionaries>
        <dictionary Name="Cats"><item Name="Music" Value="10"/><item Name="Sports" Value="17"/></dictionary>
      </dictionaries>
      <title MinLength="3" MaxLength="10"/>
      <description DataType="memo"/>
      <tags InvalidChars="," Separator=" " RemoveDuplicates="true" MinWordsCount="2" MaxWordLength="8"/>
      <category DataType="dropdown" dictionary="Cats"/>
      <customfield Name="studio" DisplayName="Studio" MaxLength="6" InvalidChars="#"/>
      <customfield Name="code" DataType="hidden" MinLength="50"/>
      <customfield Name="rating" DisplayName="First rating"/>
      <customfield Name="rating" DisplayName="Second rating" MinLength="2"/>
      <customfield Name="odd" DataType="number" MinLength="50"/>
      <uploadfile MaxSize="5"/>
    </FormBuilder>
  </Service>
</Services>
)";

// name becomes the test name. change edits the good item and gets the folder so it can point the
// item at other files. message is the expected check message, or "valid".
struct TCheckCase {
    const char* name;
    std::function<void(TUploadItem&, const TTempFolder&)> change;
    const char* message;
};

class DialogAndItemChecks : public DataEntryTest, public ::testing::WithParamInterface<TCheckCase> {
protected:
    DialogAndItemChecks()
        : catalogue(folder.Write("UploadServices.enc", kCatalogue), TCatalogueTrust::UnsignedDraft) {
        catalogue.LoadServices();
    }

    // Every field filled in and valid; the file is five bytes, the form's limit.
    TUploadItem GoodItem() {
        TUploadItem item;
        item.Website = "Tube";
        item.Title = "Harbour";
        item.Description = "Boats at dawn";
        item.Tags = "sea boats";
        item.Category = "17";
        item.Filename = folder.Write("clip.mp4", "video").string();
        // "North" uses 5 of studio's 6 allowed bytes. Both rating fields take "10", which meets
        // the second field's MinLength of 2.
        item.CustomFields = {{"studio", "North"}, {"rating", "10"}};
        return item;
    }

    TUploadXMLInterface catalogue;
};

// The add/edit dialog opened on an item and the item completed without it refuse the same values with
// the same message, and clean up the keywords alike.
TEST_P(DialogAndItemChecks, GiveTheSameMessage) {
    TUploadItem item = GoodItem();
    GetParam().change(item, folder);

    TAddVideoModel dialog(catalogue, &item, EstimatedTextMetrics());
    // The case stops here if selecting the website the dialog starts on yields anything other than
    // nullopt.
    ASSERT_EQ(dialog.SelectWebsite(dialog.WebsiteIndex()), std::nullopt);
    std::string dialogMessage;
    const bool dialogValid = dialog.Check(dialogMessage);

    const auto form = LoadWebsiteForm(catalogue, "Tube");
    // The item is first rebuilt from the form, and its keywords are cleaned up, before it is
    // checked.
    TUploadItem completed = FormItem(item, *form, "Tube");
    CleanUpItemKeywords(completed, *form);
    std::string itemMessage;
    const bool itemValid = InvalidItemField(completed, *form, itemMessage) == nullptr;

    EXPECT_EQ(dialogValid ? "valid" : dialogMessage, GetParam().message);
    EXPECT_EQ(itemValid ? "valid" : itemMessage, GetParam().message);
    EXPECT_EQ(ReadItemFromPanel(dialog.Panel()).Tags, completed.Tags);
}

// The keyword cases show that cleanup runs before the word count: "sea,boats,sea" becomes two
// words, while "sea,sea" becomes one. "sailboats" has 9 bytes against a MaxWordLength of 8. A
// category of "99" passes because drop-down values are not checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogAndItemChecks,
    ::testing::Values(
        TCheckCase{"AllGood", [](TUploadItem&, const TTempFolder&) {}, "valid"},
        TCheckCase{"BlankTitle", [](TUploadItem& item, const TTempFolder&) { item.Title = " \t"; },
                   "AllFieldsRequired"},
        TCheckCase{"TitleTooShort", [](TUploadItem& item, const TTempFolder&) { item.Title = "ab"; },
                   "MinLength(Title,3)"},
        TCheckCase{"TitleTooLong",
                   [](TUploadItem& item, const TTempFolder&) { item.Title = "Harbour at dawn"; },
                   "MaxLength(Title,10)"},
        // Six bytes stored in Windows-1252 are twelve once decoded.
        TCheckCase{"TitleLongOnceDecoded",
                   [](TUploadItem& item, const TTempFolder&) { item.Title = "\xE9\xE9\xE9\xE9\xE9\xE9"; },
                   "MaxLength(Title,10)"},
        TCheckCase{"BlankDescription",
                   [](TUploadItem& item, const TTempFolder&) { item.Description = "\r\n"; },
                   "AllFieldsRequired"},
        TCheckCase{"TooFewKeywords", [](TUploadItem& item, const TTempFolder&) { item.Tags = "sea"; },
                   "WordsCount(Keywords,2,0)"},
        TCheckCase{"KeywordsCleanedUpFirst",
                   [](TUploadItem& item, const TTempFolder&) { item.Tags = "sea,boats,sea"; }, "valid"},
        TCheckCase{"RepeatedKeywordCountsOnce",
                   [](TUploadItem& item, const TTempFolder&) { item.Tags = "sea,sea"; },
                   "WordsCount(Keywords,2,0)"},
        TCheckCase{"KeywordTooLong",
                   [](TUploadItem& item, const TTempFolder&) { item.Tags = "sea sailboats"; },
                   "MaxWordLength(Keywords,8)"},
        TCheckCase{"MissingFile",
                   [](TUploadItem& item, const TTempFolder& folder) {
                       // A path that does not exist gives FileNotFound, and so does the folder in
                       // the next case.
                       item.Filename = (folder.Path() / "gone.mp4").string();
                   },
                   "FileNotFound"},
        TCheckCase{
            "FolderForFile",
            [](TUploadItem& item, const TTempFolder& folder) { item.Filename = folder.Path().string(); },
            "FileNotFound"},
        TCheckCase{"FileAboveTheLimit",
                   [](TUploadItem& item, const TTempFolder& folder) {
                       // "videos" is six bytes, one over MaxSize 5. The limit is reported in whole
                       // mebibytes, and 5 bytes rounds down to 0.
                       item.Filename = folder.Write("big.mp4", "videos").string();
                   },
                   "MaxFileSize(0)"},
        TCheckCase{"InvalidDropDownValue",
                   [](TUploadItem& item, const TTempFolder&) { item.Category = "99"; }, "valid"},
        TCheckCase{"BlankCustomField",
                   [](TUploadItem& item, const TTempFolder&) {
                       // Replacing the pairs drops studio, so its blank value fails first.
                       item.CustomFields = {{"rating", "10"}};
                   },
                   "AllFieldsRequired"},
        TCheckCase{"CustomFieldTooLong",
                   [](TUploadItem& item, const TTempFolder&) { item.CustomFields[0].Value = "Northern"; },
                   "MaxLength(Studio,6)"},
        TCheckCase{"CustomFieldInvalidCharacter",
                   [](TUploadItem& item, const TTempFolder&) { item.CustomFields[0].Value = "N#1"; },
                   "InvalidChars(Studio,#)"},
        // Both rating fields show the last pair of the name; the second wants two characters.
        TCheckCase{"CustomFieldsByName",
                   [](TUploadItem& item, const TTempFolder&) {
                       // Both rating fields take the last pair, "9". That single character fails
                       // the second field's MinLength of 2; the first rating field has no minimum.
                       item.CustomFields = {{"rating", "10"}, {"studio", "North"}, {"rating", "9"}};
                   },
                   "MinLength(Second rating,2)"},
        TCheckCase{"HiddenFieldsAreNotAskedFor",
                   [](TUploadItem& item, const TTempFolder&) {
                       // The hidden "code" field has a MinLength of 50, yet its one-character
                       // value is never checked.
                       item.CustomFields.push_back({"code", "x"});
                   },
                   "valid"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace quillora
