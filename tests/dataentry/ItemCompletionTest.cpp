/*
 * Tests how an upload item is completed and checked against a website's form. FormItem rebuilds an
 * item from a form, InvalidItemField returns the first failing field and sets its message, and
 * CleanUpItemKeywords rewrites the keywords. PrepareItem and CompleteItem take an item against a
 * loaded catalogue and report why it is not ready. Forms are loaded from FormBuilder XML as the
 * form of "DemoTube", and files are created in the fixture's temporary folder. The FormItem cases
 * require the same result as building a panel, filling it, restoring remembered drop-down choices
 * and reading it back.
 */
#include "DataEntryFixture.h"
#include "dataentry/uDropDownChoices.h"
#include "dataentry/uItemCompletion.h"
#include "settings/uSettings.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using test::DataEntryTest;
using ::testing::ElementsAre;
using ::testing::FieldsAre;
using ::testing::HasSubstr;

class ItemCompletionTest : public DataEntryTest {
protected:
    // Callers load the form before they build a panel or check an item against it.
    void LoadForm(const std::string& xml) { builder.LoadFromNode(Form(xml), "DemoTube"); }

    // Creates an empty file and then resize_file extends it to size bytes, so even 4 GiB needs no
    // data written by the test. The size is part of the name, so each size gets its own file.
    std::string VideoOfSize(std::uintmax_t size) {
        const std::filesystem::path path = folder.Write("video-" + std::to_string(size) + ".avi", "");
        std::filesystem::resize_file(path, size);
        return path.string();
    }

    TFormBuilder builder;
};

// Every value of an item on one line, so that two items compare at a glance.
std::string Values(const TUploadItem& item) {
    std::string text = "website=" + item.Website + " title=" + item.Title + " file=" + item.Filename +
                       " description=" + item.Description + " tags=" + item.Tags +
                       " category=" + item.Category + " language=" + item.Language +
                       " status=" + item.Results.Status;
    // Custom field pairs are appended in their stored order, so order and repeated names are part
    // of the comparison.
    for (const TStringWithValue& pair : item.CustomFields) {
        text += " " + pair.Name + "=" + pair.Value;
    }
    return text;
}

// Beyond the panel tests' form, this one adds a "genre" drop-down over Cats and an "empty"
// drop-down whose dictionary does not exist, which always reads back blank.
const char* const kAllKinds = R"(<FormBuilder>
  <dictionaries>
    <dictionary Name="Cats"><item Name="Music" Value="10"/><item Name="Sports" Value="17"/></dictionary>
    <dictionary Name="Langs"><item Name="English" Value="en"/><item Name="German" Value="de"/></dictionary>
  </dictionaries>
  <title Name="title"/>
  <description Name="description" DataType="memo"/>
  <tags Name="tags"/>
  <category Name="category" DataType="dropdown" dictionary="Cats"/>
  <language Name="language" DataType="dropdown" dictionary="Langs"/>
  <uploadfile Name="file"/>
  <customfield Name="rating" DisplayName="First rating"/>
  <customfield Name="rating" DisplayName="Second rating"/>
  <customfield Name="mood"/>
  <customfield Name="genre" DisplayName="Genre" DataType="dropdown" dictionary="Cats"/>
  <customfield Name="secret" DataType="hidden"/>
  <customfield Name="weird" DataType="number"/>
  <customfield Name="empty" DataType="dropdown" dictionary="Missing"/>
</FormBuilder>)";

// settings runs before the item is made and may write remembered choices. expected is the Values
// line of the formed item.
struct TFormItemCase {
    const char* name;
    std::function<void(TUploadItem&)> item;
    std::function<void()> settings;
    const char* expected;
};

class FormItemTest : public ItemCompletionTest, public ::testing::WithParamInterface<TFormItemCase> {};

// The item is what the add/edit dialog's panel, filled from it with the remembered choices, gives back.
TEST_P(FormItemTest, IsWhatThePanelGivesBack) {
    // The form is loaded and the settings are written before RestoreDropDownChoices reads them.
    LoadForm(kAllKinds);
    GetParam().settings();
    TUploadItem item;
    item.Website = "DemoTube";
    item.Title = "Holiday";
    item.Description = "line 1\r\nline 2";
    item.Tags = "sea sun";
    item.Category = "17";
    item.Language = "de";
    item.Filename = "/videos/holiday.avi";
    item.Results.Status = "Uploaded";
    GetParam().item(item);

    TFormPanel panel(361, 298);
    builder.Build(panel, false, true);
    // The panel is filled from the item first and then restored, so a remembered choice overrides
    // the item's drop-down value.
    FillPanelFromItem(&item, panel);
    RestoreDropDownChoices(panel, "DemoTube");

    const TUploadItem formed = FormItem(item, builder, "DemoTube");
    // Every expected line has an empty website and status, so FormItem clears both just as reading
    // the panel does.
    EXPECT_EQ(Values(formed), Values(ReadItemFromPanel(panel)));
    EXPECT_EQ(Values(formed), GetParam().expected);
}

// genre=10 is the first Cats entry, which is selected when the item has no genre pair. "empty="
// comes from the drop-down whose dictionary is missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormItemTest,
    ::testing::Values(
        TFormItemCase{"OwnValues", [](TUploadItem&) {}, [] {},
                      "website= title=Holiday file=/videos/holiday.avi description=line 1\r\nline 2 tags=sea "
                      "sun category=17 language=de status= rating= rating= mood= genre=10 empty="},
        // Both rating fields take the last pair of the name; hidden fields, fields of an unknown data
        // type and pairs the form does not know give nothing.
        TFormItemCase{"CustomFieldsByName",
                      [](TUploadItem& item) {
                          // The unknown "other" pair is dropped, and genre "17" selects Sports.
                          item.CustomFields = {{"rating", "1"}, {"mood", "happy"}, {"rating", "5"},
                                               {"secret", "s"}, {"weird", "w"},    {"other", "o"},
                                               {"genre", "17"}};
                      },
                      [] {},
                      "website= title=Holiday file=/videos/holiday.avi description=line 1\r\nline 2 tags=sea "
                      "sun category=17 language=de status= rating=5 rating=5 mood=happy genre=17 empty="},
        TFormItemCase{"ValuesNotOfferedTakeTheFirstEntry",
                      [](TUploadItem& item) {
                          // "99" is not in Cats and "" is not in Langs, so each list takes its
                          // first value, 10 and en.
                          item.Category = "99";
                          item.Language = "";
                      },
                      [] {},
                      "website= title=Holiday file=/videos/holiday.avi description=line 1\r\nline 2 tags=sea "
                      "sun category=10 language=en status= rating= rating= mood= genre=10 empty="},
        TFormItemCase{"RememberedChoicesWin",
                      [](TUploadItem& item) {
                          item.CustomFields = {{"genre", "17"}};
                      },
                      [] {
                          // The remembered "Music" moves category from the item's 17 to 10. The
                          // remembered "Jazz" is not offered, so genre keeps the item's 17. The
                          // Language choice belongs to OtherTube and leaves DemoTube's "de" alone.
                          WriteRegString(SiteKey("DemoTube"), "Category", "Music");
                          WriteRegString(SiteKey("DemoTube"), "Genre", "Jazz"); // no longer offered
                          WriteRegString(SiteKey("OtherTube"), "Language", "English");
                      },
                      "website= title=Holiday file=/videos/holiday.avi description=line 1\r\nline 2 tags=sea "
                      "sun category=10 language=de status= rating= rating= mood= genre=17 empty="},
        TFormItemCase{
            "ValuesAreDecoded",
            [](TUploadItem& item) {
                item.Title = "\xE9t\xE9";        // Windows-1252
                item.Tags = "\xC3\xA9t\xC3\xA9"; // UTF-8
            },
            [] {},
            "website= title=\xC3\xA9t\xC3\xA9 file=/videos/holiday.avi description=line 1\r\nline 2 "
            "tags=\xC3\xA9t\xC3\xA9 category=17 language=de status= rating= rating= mood= genre=10 "
            "empty="}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A self-hosted website's form names the public site most people use as the address's default.
TEST_F(ItemCompletionTest, ABlankFieldTakesItsDefaultInTheItemAndInTheNewRowsPanel) {
    // SITE takes its Default when its value is empty or only spaces, and keeps a value that is
    // given. NOTE has no pair and no default, so it comes out empty, and the given title wins over
    // its Default.
    LoadForm(R"(<FormBuilder><title Default="Untitled"/>
      <customfield Name="SITE" Default="https://commons.wikimedia.org/w"/><customfield Name="NOTE"/></FormBuilder>)");
    const struct {
        std::string Site;
        std::string Expected;
    } cases[] = {
        {"", "https://commons.wikimedia.org/w"},
        {"  ", "https://commons.wikimedia.org/w"},
        {"https://wiki.example/w", "https://wiki.example/w"},
    };
    for (const auto& c : cases) {
        TUploadItem item;
        item.Title = "Harbour";
        item.CustomFields = {{"SITE", c.Site}};
        const TUploadItem formed = FormItem(item, builder, "Wiki");
        EXPECT_THAT(formed.CustomFields, ElementsAre(FieldsAre("SITE", c.Expected), FieldsAre("NOTE", "")))
            << c.Site;
        EXPECT_EQ(formed.Title, "Harbour");
    }

    TFormPanel panel(361, 298);
    builder.Build(panel, false, true);
    // A null item fills a new row, where every field shows its Default. Reading the panel back
    // therefore gives "Untitled" and the SITE default.
    FillPanelFromItem(nullptr, panel);
    const TUploadItem fresh = ReadItemFromPanel(panel);
    EXPECT_EQ(fresh.Title, "Untitled");
    EXPECT_THAT(fresh.CustomFields,
                ElementsAre(FieldsAre("SITE", "https://commons.wikimedia.org/w"), FieldsAre("NOTE", "")));
}

// A hidden title, and a description of the unknown type "number", come out empty even though the
// item had values. The plain tags edit keeps "k".
TEST_F(ItemCompletionTest, HiddenAndCaptionOnlyFieldsLeaveTheirItemValueEmpty) {
    LoadForm(
        R"(<FormBuilder><title DataType="hidden"/><description DataType="number"/><tags/></FormBuilder>)");
    TUploadItem item;
    item.Title = "t";
    item.Description = "d";
    item.Tags = "k";
    const TUploadItem formed = FormItem(item, builder, "DemoTube");
    EXPECT_EQ(formed.Title, "");
    EXPECT_EQ(formed.Description, "");
    EXPECT_EQ(formed.Tags, "k");
}

class ItemCheckTest : public ItemCompletionTest {
protected:
    // Returns the failing field's message, or "valid" when InvalidItemField returns null.
    std::string Check(const TUploadItem& item) {
        std::string message;
        return InvalidItemField(item, builder, message) ? message : "valid";
    }

    // maxSize is raw attribute text placed inside the uploadfile element, or empty for no limit.
    // The form's order is a title with MaxLength 5, then the file, then a description memo, then a
    // category drop-down with no dictionary.
    TUploadItem FilledForm(const std::string& maxSize, const std::string& title, const std::string& file,
                           const std::string& description) {
        LoadForm(R"(<FormBuilder><title Name="title" MaxLength="5"/><uploadfile Name="file" )" + maxSize +
                 R"(/><description Name="description" DataType="memo"/>
            <category DataType="dropdown"/></FormBuilder>)");
        TUploadItem item;
        item.Title = title;
        item.Filename = file;
        item.Description = description;
        return item;
    }
};

// Fields are checked in form order and the first failure wins. An empty or whitespace title beats
// a missing file, and so does a 7-byte title against MaxLength 5. A folder counts as a missing
// file, and a description of only a line break counts as blank.
TEST_F(ItemCheckTest, FirstFailingFieldWins) {
    const std::string video = VideoOfSize(6);
    EXPECT_EQ(Check(FilledForm("", "", "/no/such/file", "d")), "AllFieldsRequired");
    EXPECT_EQ(Check(FilledForm("", " \t", video, "d")), "AllFieldsRequired");
    EXPECT_EQ(Check(FilledForm("", "toolong", "/no/such/file", "d")), "MaxLength(Title,5)");
    EXPECT_EQ(Check(FilledForm("", "ok", "/no/such/file", "d")), "FileNotFound");
    EXPECT_EQ(Check(FilledForm("", "ok", folder.Path().string(), "d")), "FileNotFound");
    EXPECT_EQ(Check(FilledForm("", "ok", video, "\r\n")), "AllFieldsRequired");
    EXPECT_EQ(Check(FilledForm("", "ok", video, "d")), "valid") << "drop-down lists are exempt, even empty";
}

TEST_F(ItemCheckTest, FileSizeLimitIsReportedInWholeMebibytes) {
    // 104857600 is 100 x 1048576, exactly 100 MiB.
    const std::uintmax_t limit = 100 * 1048576;
    EXPECT_EQ(Check(FilledForm(R"(MaxSize="5")", "ok", VideoOfSize(5), "d")), "valid");
    // Five bytes is the limit and passes; six bytes fails, and 5 bytes in whole mebibytes is 0.
    EXPECT_EQ(Check(FilledForm(R"(MaxSize="5")", "ok", VideoOfSize(6), "d")), "MaxFileSize(0)");
    EXPECT_EQ(Check(FilledForm(R"(MaxSize="104857600")", "ok", VideoOfSize(limit), "d")), "valid");
    EXPECT_EQ(Check(FilledForm(R"(MaxSize="104857600")", "ok", VideoOfSize(limit + 1), "d")),
              "MaxFileSize(100)");
    // A limit one byte over 100 MiB still reports 100, so the figure is rounded down.
    EXPECT_EQ(Check(FilledForm(R"(MaxSize="104857601")", "ok", VideoOfSize(limit + 2), "d")),
              "MaxFileSize(100)");
}

TEST_F(ItemCheckTest, FormWithoutMaxSizeTakesAnyFile) {
    // 2^32 bytes, more than a 32-bit size can hold, passes when the form sets no MaxSize.
    EXPECT_EQ(Check(FilledForm("", "ok", VideoOfSize(std::uintmax_t{1} << 32), "d")), "valid");
}

TEST_F(ItemCheckTest, ReturnsTheFailingField) {
    // The title is Items index 0 and studio index 1. Studio has no DisplayName, so its message has
    // an empty name before the comma.
    LoadForm(R"(<FormBuilder><title/><customfield Name="studio" MaxLength="3"/></FormBuilder>)");
    TUploadItem item;
    item.Title = "ok";
    item.CustomFields = {{"studio", "toolong"}};
    std::string message;
    EXPECT_EQ(InvalidItemField(item, builder, message), &builder.Items.Get(1));
    EXPECT_EQ(message, "MaxLength(,3)");
}

// Each field of a name checks its own pair, as the panel stores them.
TEST_F(ItemCheckTest, CustomFieldsOfOneNameTakeTheirPairsInOrder) {
    // First is a drop-down, so its value is exempt, and Third is hidden.
    LoadForm(R"(<FormBuilder>
  <customfield Name="rating" DisplayName="First" DataType="dropdown"/>
  <customfield Name="rating" DisplayName="Second" MinLength="2"/>
  <customfield Name="rating" DisplayName="Third" DataType="hidden"/>
  <customfield Name="rating" DisplayName="Fourth" MaxLength="2"/>
</FormBuilder>)");
    TUploadItem item;
    item.CustomFields = {{"rating", ""}, {"rating", "long"}, {"rating", "ab"}};
    // Pairs go to the non-hidden fields in order: First takes "", Second "long" and Fourth "ab",
    // so all pass. Hidden Third takes no pair, or Fourth would have none.
    EXPECT_EQ(Check(item), "valid");
    item.CustomFields = {{"rating", "long"}, {"rating", "ab"}, {"rating", "long"}};
    // Second gets "ab", exactly 2, and Fourth gets "long", 4 bytes against a maximum of 2.
    EXPECT_EQ(Check(item), "MaxLength(Fourth,2)");
    item.CustomFields = {{"rating", "x"}, {"rating", "x"}};
    // Second's "x" fails before Fourth, which has no pair left, is reached.
    EXPECT_EQ(Check(item), "MinLength(Second,2)");
}

TEST_F(ItemCheckTest, HiddenFieldsFieldsOfUnknownTypeAndFileMemosAreNotChecked) {
    // A hidden title, a description of unknown type and a file field shown as a memo have no rules
    // checked, and the file need not exist. The file memo still may not be blank, as the "\n" case
    // shows.
    LoadForm(R"(<FormBuilder><title DataType="hidden" MinLength="9"/><description DataType="number"/>
  <uploadfile DataType="memo" MaxSize="0"/></FormBuilder>)");
    TUploadItem item;
    item.Filename = "/no/such/file";
    EXPECT_EQ(Check(item), "valid");
    item.Filename = "\n";
    EXPECT_EQ(Check(item), "AllFieldsRequired");
}

// attributes go into the "first" keyword element, typed is the raw Tags value, and cleaned is the
// expected result.
struct TKeywordCase {
    const char* attributes;
    const char* typed;
    const char* cleaned;
};

class KeywordCleanUp : public ItemCompletionTest, public ::testing::WithParamInterface<TKeywordCase> {};

TEST_P(KeywordCleanUp, FollowsTheFirstKeywordEdit) {
    // Of the three keyword fields, only "first", at Items index 1, is used. The hidden field
    // before it, with its own rules, is passed over, and "second" after it is ignored.
    LoadForm(std::string("<FormBuilder><tags Name=\"hidden\" DataType=\"hidden\" InvalidChars=\";\" "
                         "Separator=\"-\"/><tags Name=\"first\" ") +
             GetParam().attributes +
             "/><tags Name=\"second\" InvalidChars=\",\" Separator=\" \"/></FormBuilder>");
    TUploadItem item;
    item.Tags = GetParam().typed;
    EXPECT_EQ(CleanUpItemKeywords(item, builder), &builder.Items.Get(1));
    EXPECT_EQ(item.Tags, GetParam().cleaned);
}

// With ",;" and ", ", the text is cut at either character and joined with ", ". Repeats stay
// unless RemoveDuplicates is true.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeywordCleanUp,
    ::testing::Values(TKeywordCase{R"(InvalidChars="," Separator=" " RemoveDuplicates="true")", "a,b,a",
                                   "a b"},
                      TKeywordCase{R"(InvalidChars=",;" Separator=", ")", "a;b;a", "a, b, a"},
                      // Without a set to cut at or a text to join with the typed text stays.
                      TKeywordCase{R"(Separator=" ")", "a,b,a", "a,b,a"},
                      TKeywordCase{R"(InvalidChars=",")", "a,b,a", "a,b,a"}));

TEST_F(ItemCompletionTest, KeywordCleanUpNeedsASingleLineKeywordEdit) {
    // A keyword field shown as a memo gets no cleanup: the call returns null and the text is left
    // as typed.
    LoadForm(R"(<FormBuilder><tags DataType="memo" InvalidChars="," Separator=" "/></FormBuilder>)");
    TUploadItem item;
    item.Tags = "a,b";
    EXPECT_EQ(CleanUpItemKeywords(item, builder), nullptr);
    EXPECT_EQ(item.Tags, "a,b");
}

class PrepareItemTest : public DataEntryTest {
protected:
    // Each test writes the shared test::kDropCatalogue into the temporary folder and loads it.
    PrepareItemTest()
        : catalogue(folder.Write("UploadServices.enc", test::kDropCatalogue),
                    TCatalogueTrust::UnsignedDraft) {
        catalogue.LoadServices();
    }

    // Writes a five-byte file under "videos/" and returns its path.
    std::string Video(const std::string& name) { return folder.Write("videos/" + name, "video").string(); }

    TUploadXMLInterface catalogue;
};

// The website's spaces are trimmed, and "sea,sun;sea" comes out as "sea sun". The category takes
// its first value, 10, the status becomes Ready and the old error text is cleared. On success the
// reason string is not touched.
TEST_F(PrepareItemTest, CompleteWebsiteGivesAReadyItem) {
    TUploadItem item;
    item.Website = " Complete ";
    item.Title = "clip";
    item.Description = "clip";
    item.Tags = "sea,sun;sea";
    item.Filename = Video("clip.mp4");
    item.ErrorText = "an old error";
    std::string reason = "unchanged";
    EXPECT_TRUE(CompleteItem(item, catalogue, &reason));
    EXPECT_EQ(reason, "unchanged");
    EXPECT_EQ(Values(item), "website=Complete title=clip file=" + item.Filename +
                                " description=clip tags=sea sun category=10 language= status=Ready");
    EXPECT_EQ(item.ErrorText, "");
}

TEST_F(PrepareItemTest, IncompleteWebsiteGivesAnItemToEdit) {
    TUploadItem item;
    item.Website = "Incomplete";
    item.Title = "clip";
    item.Filename = Video("clip.mp4");
    item.CustomFields = {{"other", "dropped"}};
    std::string reason;
    // PrepareItem fails and rebuilds the custom fields from the form, dropping the unknown "other"
    // pair and adding an empty "studio".
    EXPECT_FALSE(PrepareItem(item, catalogue, &reason));
    EXPECT_EQ(reason, "Studio: AllFieldsRequired") << "the empty field is named";
    EXPECT_EQ(item.Title, "clip");
    EXPECT_THAT(item.CustomFields, ElementsAre(FieldsAre("studio", "")))
        << "the item is made anew from the website's form";
    // CompleteItem fails on the same item and sets the status to EditFirst; its reason pointer may
    // be left out.
    EXPECT_FALSE(CompleteItem(item, catalogue));
    EXPECT_EQ(item.Results.Status, "EditFirst");
}

// website is the item's website, and reason is text the failure message must contain.
struct TUnpreparedCase {
    const char* website;
    const char* reason;
};

class UnpreparedItems : public PrepareItemTest, public ::testing::WithParamInterface<TUnpreparedCase> {};

TEST_P(UnpreparedItems, StayAsTheyWereAndNeedEditing) {
    TUploadItem item;
    item.Website = GetParam().website;
    item.Title = "clip";
    item.Filename = Video("clip.mp4");
    const TUploadItem before = item;
    std::string reason;
    // A failed PrepareItem leaves the website, title and file as given.
    EXPECT_FALSE(PrepareItem(item, catalogue, &reason));
    EXPECT_THAT(reason, HasSubstr(GetParam().reason));
    EXPECT_EQ(item.Website, before.Website);
    EXPECT_EQ(item.Title, before.Title);
    EXPECT_EQ(item.Filename, before.Filename);
}

// An empty or blank website reports "no website", while an unknown service or one with no form is
// named in quotes. "Broken" reports its bad MaxLength attribute.
INSTANTIATE_TEST_SUITE_P(Cases, UnpreparedItems,
                         ::testing::Values(TUnpreparedCase{"", "no website"},
                                           TUnpreparedCase{" \t", "no website"},
                                           TUnpreparedCase{"Gone", "\"Gone\""},
                                           TUnpreparedCase{"NoForm", "\"NoForm\""},
                                           TUnpreparedCase{"Broken", "MaxLength=\"x\""}));

TEST_F(PrepareItemTest, UnreadableCatalogueLeavesEveryItemToEdit) {
    // A catalogue file cut off inside an element still constructs and loads, but PrepareItem then
    // fails with a non-empty reason.
    TUploadXMLInterface broken(folder.Write("broken.enc", "<Services><Service"),
                               TCatalogueTrust::UnsignedDraft);
    broken.LoadServices();
    TUploadItem item;
    item.Website = "Complete";
    std::string reason;
    EXPECT_FALSE(PrepareItem(item, broken, &reason));
    EXPECT_FALSE(reason.empty());
}

} // namespace
} // namespace quillora
