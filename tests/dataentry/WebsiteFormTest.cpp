/*
 * These tests check lookups in a website catalogue loaded from XML. Website names must match
 * exactly. An unknown name throws EUnknownName, whose message adds "did you mean" suggestions when
 * close names exist and always lists the known names. A dropdown value can be given by its value
 * or by its shown name. Whether a field is required depends on its data type. A custom field name
 * is checked against several forms together.
 */
#include "DataEntryFixture.h"
#include "dataentry/uWebsiteForm.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The category dropdown uses the "Cats" dictionary. "&amp;" is read as "&", so the tests use the
// shown name "Film & Animation".
const char* const kCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<Services>
  <Service name="DemoTube">
    <FormBuilder>
      <dictionaries>
        <dictionary Name="Cats"><item Name="Film &amp; Animation" Value="1"/><item Name="Music" Value="2"/></dictionary>
      </dictionaries>
      <title/>
      <category DataType="dropdown" dictionary="Cats"/>
      <language/>
      <customfield Name="PLAYLIST"/>
      <uploadfile/>
    </FormBuilder>
  </Service>
  <Service name="DemoTube Open">
    <FormBuilder><title/><customfield Name="AUTHOR"/><uploadfile/></FormBuilder>
  </Service>
</Services>
)";

class WebsiteFormTest : public test::DataEntryTest {
protected:
    // The base fixture is built first, so its folder exists when the catalogue file is written.
    // LoadServices runs here so that every test sees both services.
    WebsiteFormTest()
        : catalogue(folder.Write("UploadServices.enc", kCatalogue), TCatalogueTrust::UnsignedDraft) {
        catalogue.LoadServices();
    }

    // The message of the EUnknownName that `action` throws; empty when it throws none.
    template <typename Action>
    static std::string Refusal(Action action) {
        // Only EUnknownName is caught. Any other exception escapes and fails the test.
        try {
            action();
        } catch (const EUnknownName& error) {
            return error.what();
        }
        return {};
    }

    TUploadXMLInterface catalogue;
};

TEST_F(WebsiteFormTest, AWebsiteIsKnownByItsExactName) {
    EXPECT_EQ(Refusal([&] { CheckWebsiteName(catalogue, "DemoTube Open"); }), "");
    // "DemoTub" is close to both names, so both are suggested. The known names follow in catalogue
    // order.
    EXPECT_EQ(
        Refusal([&] { CheckWebsiteName(catalogue, "DemoTub"); }),
        "unknown website \"DemoTub\" (did you mean \"DemoTube\" or \"DemoTube Open\"?); known: DemoTube, "
        "DemoTube Open");
    // No name is close to "Elsewhere", so the message has no "did you mean" part. LoadWebsiteForm
    // does the same name check.
    EXPECT_EQ(Refusal([&] { LoadWebsiteForm(catalogue, "Elsewhere"); }),
              "unknown website \"Elsewhere\"; known: DemoTube, DemoTube Open");
}

TEST_F(WebsiteFormTest, ADropDownValueIsGivenByItsValueOrByTheNameShown) {
    const auto form = LoadWebsiteForm(catalogue, "DemoTube");
    const TFormBuilderItem* category = FindField(*form, fbkCategory);
    ASSERT_NE(category, nullptr);
    const struct {
        const char* given;
        const char* value;
    } accepted[] = {{"2", "2"}, {"Music", "2"}, {"music", "2"}, {"Film & Animation", "1"}};
    // A value such as "2" is taken as it is, and a shown name is matched regardless of letter
    // case.
    for (const auto& c : accepted) {
        EXPECT_EQ(ChoiceValue(*category, c.given), c.value) << c.given;
    }
    EXPECT_EQ(Refusal([&] { ChoiceValue(*category, "Musik"); }),
              "unknown category \"Musik\" (did you mean \"Music\"?); known: Film & Animation (1), Music (2)");
    EXPECT_EQ(ChoiceText(*category, "2"), "Music (2)");
    // A value that is not in the dictionary is shown unchanged.
    EXPECT_EQ(ChoiceText(*category, "9"), "9");

    const TFormBuilderItem* language = FindField(*form, fbkLanguage);
    ASSERT_NE(language, nullptr);
    // The language field has no dictionary, so any text is accepted as the value.
    EXPECT_EQ(ChoiceValue(*language, "any text"), "any text") << "no value list to choose from";
}

TEST_F(WebsiteFormTest, TextFieldsAreRequiredChoicesAndHiddenFieldsAreNot) {
    const struct {
        TFormBuilderDataType type;
        bool required;
    } cases[] = {{fbdString, true},    {fbdInt, true},     {fbdMemo, true},
                 {fbdDropdown, false}, {fbdHidden, false}, {fbdUnknown, false}};
    for (const auto& c : cases) {
        TFormBuilderItem field;
        field.DataType = c.type;
        EXPECT_EQ(IsRequiredField(field), c.required) << static_cast<int>(c.type);
    }
}

TEST_F(WebsiteFormTest, ACustomFieldMustBelongToOneOfTheForms) {
    const auto demo = LoadWebsiteForm(catalogue, "DemoTube");
    const auto open = LoadWebsiteForm(catalogue, "DemoTube Open");
    // Only customfield elements are listed, so PLAYLIST appears and title or category do not.
    EXPECT_THAT(CustomFieldNames(*demo), ElementsAre("PLAYLIST"));
    // A name is accepted when any of the given forms has it. AUTHOR exists only in the second
    // form.
    EXPECT_EQ(Refusal([&] { CheckCustomFieldName({demo.get(), open.get()}, "AUTHOR"); }), "");
    EXPECT_THAT(Refusal([&] {
                    CheckCustomFieldName({demo.get(), open.get()}, "AUTHR");
                }),
                HasSubstr("unknown field \"AUTHR\" (did you mean \"AUTHOR\"?); known: PLAYLIST, AUTHOR"));
}

} // namespace
} // namespace quillora
