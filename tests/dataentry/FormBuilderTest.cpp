/*
 * Tests of the form description read from a website's FormBuilder element.
 * TFormBuilderItem::Validate checks a value against a field's constraints and reports the first
 * broken rule through language templates, and GetDisplayName picks the field's caption.
 * TFormBuilder::LoadFromNode replaces its fields, dictionaries, notes and file size limit with
 * those read from the XML, and throws EFormBuilderError at the first attribute it cannot read.
 * CheckFormBuilderNode lists every such problem, along with dictionary references that fail to
 * resolve, without stopping. The test language's templates echo their arguments, so each expected
 * message shows which rule spoke and with which numbers.
 */
#include "DataEntryFixture.h"
#include "dataentry/uFormBuilder.h"
#include "diagnostics/uDebug.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using test::DataEntryTest;
using ::testing::ElementsAre;
using ::testing::FieldsAre;
using ::testing::HasSubstr;

// Puts "between" only between copies: Repeat("w", 3, " ") is "w w w", and zero times gives an
// empty string.
std::string Repeat(const std::string& text, int times, const std::string& between = "") {
    std::string result;
    for (int i = 0; i < times; ++i) {
        result += (i > 0 ? between : "") + text;
    }
    return result;
}

struct TValidateCase {
    const char* name;
    std::function<void(TFormBuilderItemConstraints&)> constrain;
    std::string value;
    std::string message; // empty: valid
};

class ValidateTable : public DataEntryTest, public ::testing::WithParamInterface<TValidateCase> {};

// The message starts as "untouched" so the test can show that Validate writes it only when the
// value fails.
TEST_P(ValidateTable, FirstBrokenRuleSpeaks) {
    TFormBuilderItem field;
    field.Kind = fbkTitle;
    field.DataType = fbdString;
    GetParam().constrain(field.Constraints);
    std::string message = "untouched";
    const bool valid = field.Validate(GetParam().value, message);
    EXPECT_EQ(valid, GetParam().message.empty());
    EXPECT_EQ(message, valid ? "untouched" : GetParam().message);
}

// "é" in UTF-8 is two bytes, so five of them are 10 bytes and pass MaxLength 10 while six are 12
// and fail: lengths are counted in bytes, not characters.
const std::string kEAcute = "\xC3\xA9";

INSTANTIATE_TEST_SUITE_P(
    Rules, ValidateTable,
    ::testing::Values(
        TValidateCase{"MaxLengthZeroRefusesText", [](auto& c) { c.MaxLength = 0; }, "a",
                      "MaxLength(Title,0)"},
        TValidateCase{"MaxLengthZeroAcceptsEmpty", [](auto& c) { c.MaxLength = 0; }, "", ""},
        TValidateCase{"ExactlyMaxLength", [](auto& c) { c.MaxLength = 10; }, "abcdefghij", ""},
        TValidateCase{"OneByteOver", [](auto& c) { c.MaxLength = 10; }, "abcdefghijk", "MaxLength(Title,10)"},
        TValidateCase{"FiveTwoByteCharacters", [](auto& c) { c.MaxLength = 10; }, Repeat(kEAcute, 5), ""},
        TValidateCase{"SixTwoByteCharacters", [](auto& c) { c.MaxLength = 10; }, Repeat(kEAcute, 6),
                      "MaxLength(Title,10)"},
        TValidateCase{"BelowMinLength", [](auto& c) { c.MinLength = 3; }, "ab", "MinLength(Title,3)"},
        TValidateCase{"MinLengthZeroAcceptsEmpty", [](auto&) {}, "", ""},
        TValidateCase{"DefaultSeparatorsCountThreeWords", [](auto& c) { c.MaxWordsCount = 2; }, "a-b c",
                      "WordsCount(Title,0,2)"},
        TValidateCase{"CommaSeparatorCountsOneWord",
                      [](auto& c) {
                          c.MaxWordsCount = 1;
                          c.Separator = ",";
                      },
                      "a-b c", ""},
        TValidateCase{"TooFewWords", [](auto& c) { c.MinWordsCount = 2; }, "one", "WordsCount(Title,2,0)"},
        TValidateCase{"FiftyWordsWithoutUpperLimit", [](auto& c) { c.MinWordsCount = 2; },
                      Repeat("w", 50, " "), ""},
        TValidateCase{"OnlySeparatorsFailWordCount", [](auto& c) { c.MinWordsCount = 1; }, " , ",
                      "WordsCount(Title,1,0)"},
        TValidateCase{"OnlySeparatorsFailMinWordLength", [](auto& c) { c.MinWordLength = 1; }, " , ",
                      "MinWordLength(Title,1)"},
        TValidateCase{"OnlySeparatorsPassOtherwise", [](auto&) {}, " , ", ""},
        TValidateCase{"ShortWord", [](auto& c) { c.MinWordLength = 3; }, "abc de", "MinWordLength(Title,3)"},
        TValidateCase{"LongWordInBytes", [](auto& c) { c.MaxWordLength = 3; }, "ab " + kEAcute + kEAcute,
                      "MaxWordLength(Title,3)"},
        TValidateCase{"InvalidCharacter", [](auto& c) { c.InvalidChars = "<>"; }, "a<b",
                      "InvalidChars(Title,<>)"},
        TValidateCase{"TooLongAndInvalidReportsLength",
                      [](auto& c) {
                          c.MaxLength = 2;
                          c.InvalidChars = "<>";
                      },
                      "a<b", "MaxLength(Title,2)"},
        TValidateCase{"IntFieldAcceptsAnyText", [](auto& c) { c.MaxLength = 5; }, "five!", ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(DataEntryTest, ValidateWritesTheDebugLine) {
    std::vector<std::string> lines;
    // With debug mode on, one Validate call writes exactly one line to the sink, naming the
    // field's caption and the value; the sink and mode are reset before the assertions so that a
    // failure does not leave them set.
    SetDebugMode(true);
    SetDebugSink([&](const std::string& line) { lines.push_back(line); });
    TFormBuilderItem field;
    field.Kind = fbkTitle;
    std::string message;
    field.Validate("abc", message);
    SetDebugSink(nullptr);
    SetDebugMode(false);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("TFormBuilderItem.Validate [Title] Value = abc"));
}

TEST_F(DataEntryTest, MissingTemplateGivesEmptyMessageButStillFails) {
    // With no program language the template is missing, so the message comes out empty while the
    // value is still refused.
    SetProgramLanguage(nullptr);
    TFormBuilderItem field;
    field.Constraints.MaxLength = 0;
    std::string message = "untouched";
    EXPECT_FALSE(field.Validate("a", message));
    EXPECT_EQ(message, "");
}

TEST_F(DataEntryTest, DisplayNamePrefersTheCatalogueCaption) {
    TFormBuilderItem field;
    field.Kind = fbkTags;
    EXPECT_EQ(field.GetDisplayName(), "Keywords");
    // The catalogue's DisplayName is used with surrounding whitespace trimmed; a blank one falls
    // back to the language caption for the kind, and a custom field has no such caption.
    field.DisplayName = " \t Tags please \r\n";
    EXPECT_EQ(field.GetDisplayName(), "Tags please");
    field.DisplayName = "   ";
    EXPECT_EQ(field.GetDisplayName(), "Keywords");
    field.Kind = fbkCustomField;
    EXPECT_EQ(field.GetDisplayName(), "");
}

TEST_F(DataEntryTest, CaptionsAndMessagesAreUtf8WhateverTheLanguageCodePage) {
    // The file declares code page 1251 but is written in UTF-8, and both the caption and the
    // filled-in template come back as the same UTF-8 text.
    InstallLanguage("Russian", R"(<?xml version="1.0" encoding="UTF-8"?>
<Language CodePage="1251">
  <string name="cSFormBuilderTitle">Название</string>
  <string name="cSFormBuilderMaxLength">%s: не длиннее %d</string>
</Language>
)");
    TFormBuilderItem field;
    field.Kind = fbkTitle;
    field.Constraints.MaxLength = 1;
    EXPECT_EQ(field.GetDisplayName(), "Название");
    std::string message;
    EXPECT_FALSE(field.Validate("ab", message));
    EXPECT_EQ(message, "Название: не длиннее 1");
}

TEST(FormBuilderDictionaries, FindByNameGivesTheFirstOfThatExactName) {
    TFormBuilderDictionaryList list;
    // Add returns the dictionary it now holds; of two with the same name, FindByName gives the
    // first, and "cat" finds nothing because names match with their letter case.
    auto* first = list.Add(std::make_unique<TFormBuilderDictionary>("Cat"));
    list.Add(std::make_unique<TFormBuilderDictionary>("Cat"));
    EXPECT_EQ(list.FindByName("Cat"), first);
    EXPECT_EQ(list.FindByName("cat"), nullptr);
    first->AddEntry("Music", "10");
    EXPECT_EQ(first->Entries().size(), 1u);
    EXPECT_EQ(first->Entries()[0].Value, "10");
}

TEST_F(DataEntryTest, LoadFromNodeReadsFieldsWithTheirDefaults) {
    TFormBuilder builder;
    // Element names are matched ignoring case (TITLE, ITEM, Dictionaries), but "name" in lower
    // case is not taken as Name. Non-item children of a dictionary and non-dictionary children of
    // the dictionaries element are skipped, and so is the unknown field. A second dictionaries
    // block is added to the first.
    builder.LoadFromNode(Form(R"(<FormBuilder LoginRequired="true">
  <notes>Fill in <b>all</b> fields</notes>
  <Dictionaries>
    <dictionary Name="Cats"><item Name="Music" Value="10"/><other/><ITEM Name="Sports" Value="17"/></dictionary>
    <skipped Name="x"/>
  </Dictionaries>
  <TITLE Name="vtitle"/>
  <description name="lower" DataType="MEMO" maxlength="$10" MINLENGTH="0x0A" Separator=", " InvalidChars="&lt;&gt;"
      MaxWordsCount="-3" MinWordsCount="+2" MaxWordLength="0X1f" MinWordLength="1" RemoveDuplicates="TRUE"/>
  <tags RemoveDuplicates="7" dictionary="   "/>
  <category DataType="dropdown" dictionary="Cats" DisplayName="Genre"/>
  <language DataType="number"/>
  <uploadfile MaxSize="0x7FFFFFFFFFFFFFFF"/>
  <customfield Name="rating" DataType="Hidden" RemoveDuplicates="0"/>
  <unknownfield Name="ignored"/>
  <dictionaries><dictionary Name="Later"/></dictionaries>
</FormBuilder>)"),
                         "DemoTube");

    // The notes' inner markup is flattened to its text.
    EXPECT_EQ(builder.Notes, "Fill in all fields");
    ASSERT_EQ(builder.Dictionaries.Count(), 2u);
    EXPECT_EQ(builder.Dictionaries.Get(0).Name, "Cats");
    EXPECT_THAT(builder.Dictionaries.Get(0).Entries(),
                ElementsAre(FieldsAre("Music", "10"), FieldsAre("Sports", "17")));
    EXPECT_EQ(builder.Dictionaries.Get(1).Name, "Later");
    EXPECT_EQ(builder.MaxFileSize, INT64_MAX);
    // Seven fields: title, description, tags, category, language, uploadfile and customfield.
    ASSERT_EQ(builder.Items.Count(), 7u);

    const TFormBuilderItem& title = builder.Items.Get(0);
    EXPECT_EQ(title.Kind, fbkTitle);
    EXPECT_EQ(title.Name, "vtitle");
    EXPECT_EQ(title.DataType, fbdString);
    EXPECT_EQ(title.Dictionary, nullptr);
    const TFormBuilderItemConstraints& d = title.Constraints;
    // A title without attributes gets MaxLength and MaxWordLength of 2048, zero for every other
    // limit, no separator or invalid characters, and RemoveDuplicates off.
    EXPECT_EQ(d.MaxLength, 2048);
    EXPECT_EQ(d.MinLength, 0);
    EXPECT_EQ(d.MaxWordsCount, 0);
    EXPECT_EQ(d.MinWordsCount, 0);
    EXPECT_EQ(d.MaxWordLength, 2048);
    EXPECT_EQ(d.MinWordLength, 0);
    EXPECT_EQ(d.Separator, "");
    EXPECT_EQ(d.InvalidChars, "");
    EXPECT_FALSE(d.RemoveDuplicates);

    const TFormBuilderItem& description = builder.Items.Get(1);
    EXPECT_EQ(description.Name, "") << "\"Name\" is matched with its letter case";
    EXPECT_EQ(description.DataType, fbdMemo);
    const TFormBuilderItemConstraints& c = description.Constraints;
    // Number attributes take hex in three spellings: "$10" gives 16, "0x0A" gives 10 and "0X1f"
    // gives 31; signs are accepted, and a negative MaxWordsCount is kept as -3 without complaint.
    EXPECT_EQ(c.MaxLength, 16);
    EXPECT_EQ(c.MinLength, 10);
    EXPECT_EQ(c.Separator, ", ");
    EXPECT_EQ(c.InvalidChars, "<>");
    EXPECT_EQ(c.MaxWordsCount, -3);
    EXPECT_EQ(c.MinWordsCount, 2);
    EXPECT_EQ(c.MaxWordLength, 31);
    EXPECT_EQ(c.MinWordLength, 1);
    EXPECT_TRUE(c.RemoveDuplicates);

    // RemoveDuplicates reads "TRUE" and any non-zero number ("7") as true and "0" as false. A
    // blank dictionary name links to nothing and is not listed as unresolved. DataType "number" is
    // read as fbdUnknown.
    EXPECT_TRUE(builder.Items.Get(2).Constraints.RemoveDuplicates);
    EXPECT_EQ(builder.Items.Get(2).Dictionary, nullptr);
    EXPECT_EQ(builder.Items.Get(3).Dictionary, &builder.Dictionaries.Get(0));
    EXPECT_EQ(builder.Items.Get(3).GetDisplayName(), "Genre");
    EXPECT_EQ(builder.Items.Get(4).DataType, fbdUnknown);
    EXPECT_EQ(builder.Items.Get(5).Kind, fbkUploadFile);
    EXPECT_EQ(builder.Items.Get(6).Kind, fbkCustomField);
    EXPECT_EQ(builder.Items.Get(6).DataType, fbdHidden);
    EXPECT_FALSE(builder.Items.Get(6).Constraints.RemoveDuplicates);
    EXPECT_TRUE(builder.UnresolvedDictionaries().empty());
}

TEST_F(DataEntryTest, MaxSizeThatIsNoNumberMeansNoLimit) {
    TFormBuilder builder;
    // Only a plain number sets the limit; "100 MB", a missing attribute or MaxSize on any other
    // field leave it at -1.
    builder.LoadFromNode(Form(R"(<FormBuilder><uploadfile MaxSize="100"/></FormBuilder>)"));
    EXPECT_EQ(builder.MaxFileSize, 100);
    builder.LoadFromNode(Form(R"(<FormBuilder><uploadfile MaxSize="100 MB"/></FormBuilder>)"));
    EXPECT_EQ(builder.MaxFileSize, -1);
    builder.LoadFromNode(Form(R"(<FormBuilder><uploadfile/></FormBuilder>)"));
    EXPECT_EQ(builder.MaxFileSize, -1);
    builder.LoadFromNode(Form(R"(<FormBuilder><title MaxSize="5"/></FormBuilder>)"));
    EXPECT_EQ(builder.MaxFileSize, -1) << "only the upload-file field sets it";
}

TEST_F(DataEntryTest, LoadFromNodeReplacesWhatTheBuilderHeld) {
    TFormBuilder builder;
    builder.LoadFromNode(
        Form(R"(<FormBuilder><notes>n</notes><dictionaries><dictionary Name="d"/></dictionaries>
        <title/><tags/><uploadfile MaxSize="5"/></FormBuilder>)"));
    // A second load starts from an empty builder, so the notes, the dictionary and the file size
    // limit of the first load are gone.
    builder.LoadFromNode(Form(R"(<FormBuilder><description/></FormBuilder>)"));
    EXPECT_EQ(builder.Notes, "");
    EXPECT_EQ(builder.Dictionaries.Count(), 0u);
    ASSERT_EQ(builder.Items.Count(), 1u);
    EXPECT_EQ(builder.Items.Get(0).Kind, fbkDescription);
    EXPECT_EQ(builder.MaxFileSize, -1);

    // An empty node is accepted and gives a form without fields.
    builder.LoadFromNode(TXMLNode());
    EXPECT_EQ(builder.Items.Count(), 0u) << "no FormBuilder element is a form without fields";
}

TEST_F(DataEntryTest, DictionariesAreFoundOnlyWhenDefinedEarlier) {
    TFormBuilder builder;
    // A dictionary is found only if it was defined above the field that names it: "early" gets no
    // link even though Cats follows, "late" gets one, and Languages is never defined.
    builder.LoadFromNode(Form(R"(<FormBuilder>
  <category Name="early" DataType="dropdown" dictionary="Cats"/>
  <dictionaries><dictionary Name="Cats"><item Name="Music" Value="10"/></dictionary></dictionaries>
  <category Name="late" DataType="dropdown" dictionary="Cats"/>
  <language DataType="dropdown" dictionary="Languages"/>
</FormBuilder>)"),
                         "DemoTube");
    ASSERT_EQ(builder.Items.Count(), 3u);
    EXPECT_EQ(builder.Items.Get(0).Dictionary, nullptr);
    EXPECT_EQ(builder.Items.Get(1).Dictionary, &builder.Dictionaries.Get(0));
    EXPECT_EQ(builder.Items.Get(2).Dictionary, nullptr);
    ASSERT_EQ(builder.UnresolvedDictionaries().size(), 2u);
    EXPECT_EQ(builder.UnresolvedDictionaries()[0].FieldName, "early");
    EXPECT_EQ(builder.UnresolvedDictionaries()[0].Line, 2);
    EXPECT_EQ(builder.UnresolvedDictionaries()[1].Dictionary, "Languages");
}

struct TBrokenAttributeCase {
    const char* attribute;
    const char* value;
    const char* complaint;
};

class BrokenAttributes : public DataEntryTest, public ::testing::WithParamInterface<TBrokenAttributeCase> {};

TEST_P(BrokenAttributes, StopTheLoadNamingWebsiteFieldAndValue) {
    const TBrokenAttributeCase& c = GetParam();
    TFormBuilder builder;
    const TXMLNode form = Form(std::string("<FormBuilder>\n<title/>\n<customfield Name=\"rating\" ") +
                               c.attribute + "=\"" + c.value + "\"/>\n<description/>\n</FormBuilder>");
    try {
        builder.LoadFromNode(form, "DemoTube");
        FAIL() << "the load went through";
    } catch (const EFormBuilderError& error) {
        EXPECT_EQ(error.Problem().Website, "DemoTube");
        EXPECT_EQ(error.Problem().Element, "customfield");
        EXPECT_EQ(error.Problem().Line, 3);
        EXPECT_EQ(std::string(error.what()),
                  std::string("DemoTube: <customfield> at line 3: field \"rating\": the "
                              "attribute ") +
                      c.attribute + "=\"" + c.value + "\" " + c.complaint);
    }
    // The title read before the error stays in the builder, and the description after it is never
    // read.
    ASSERT_EQ(builder.Items.Count(), 1u) << "the fields read before the error stay";
    EXPECT_EQ(builder.Items.Get(0).Kind, fbkTitle);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenAttributes,
    ::testing::Values(TBrokenAttributeCase{"MaxLength", "", "is not a whole number"},
                      TBrokenAttributeCase{"MinLength", "ten", "is not a whole number"},
                      TBrokenAttributeCase{"MaxWordsCount", "2147483648", "is not a whole number"},
                      TBrokenAttributeCase{"MinWordsCount", " 5", "is not a whole number"},
                      TBrokenAttributeCase{"MaxWordLength", "$", "is not a whole number"},
                      TBrokenAttributeCase{"MinWordLength", "1.5", "is not a whole number"},
                      TBrokenAttributeCase{"RemoveDuplicates", "yes",
                                           "is neither true, false nor a number"}));

TEST_F(DataEntryTest, IntegersReachTheEndsOfTheirRange) {
    TFormBuilder builder;
    builder.LoadFromNode(
        Form(R"(<FormBuilder><title MaxLength="2147483647" MinLength="-2147483648"/></FormBuilder>)"));
    EXPECT_EQ(builder.Items.Get(0).Constraints.MaxLength, 2147483647);
    EXPECT_EQ(builder.Items.Get(0).Constraints.MinLength, -2147483647 - 1);
}

TEST_F(DataEntryTest, CheckFormBuilderNodeListsEveryProblem) {
    const TXMLNode form = Form(R"(<FormBuilder>
  <category Name="early" DataType="dropdown" dictionary="Cats"/>
  <dictionaries><dictionary Name="Cats"/></dictionaries>
  <language DataType="dropdown" dictionary="Languages"/>
  <title MaxLength="long"/>
</FormBuilder>)");
    std::vector<std::string> texts;
    for (const TCatalogueProblem& problem : CheckFormBuilderNode(form, "DemoTube")) {
        texts.push_back(FormatProblem(problem));
    }
    EXPECT_THAT(
        texts,
        ElementsAre("DemoTube: <title> at line 5: the attribute MaxLength=\"long\" is not a whole number",
                    "DemoTube: <category> at line 2: field \"early\": the dictionary \"Cats\" is used before "
                    "it is defined",
                    "DemoTube: <language> at line 4: the dictionary \"Languages\" is not defined"));

    // A form with nothing wrong gives an empty list.
    EXPECT_TRUE(CheckFormBuilderNode(Form("<FormBuilder><title/></FormBuilder>"), "DemoTube").empty());
}

} // namespace
} // namespace quillora
