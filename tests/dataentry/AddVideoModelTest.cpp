/*
 * Tests of TAddVideoModel, the model behind the dialog that edits one upload item: it lists the
 * catalogue's websites, opens one, builds a panel of controls from that website's form, carries
 * typed values across when the website changes, and checks, remembers and returns the entry on
 * confirm. The fixture writes a three-website catalogue into the temporary program folder and
 * loads it before any model is made, and adds two dialog texts to the test language. Every test
 * opens its model through Open, so the first website's form is already on the panel. Controls are
 * reached by field kind through Control, as the window would edit them.
 */
#include "DataEntryFixture.h"
#include "common/uFileUtils.h"
#include "dataentry/uAddVideoModel.h"
#include "settings/uRegistry.h"
#include "settings/uSettings.h"
#include "settings/uSiteAccount.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using test::DataEntryTest;
using ::testing::ElementsAre;
using ::testing::FieldsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Tube requires a login and has a tags field and a "studio" custom field; open clips needs no
// login and has an "author" custom field instead; Unreadable's form cannot be read because
// MaxLength is not a number. Both readable forms share a Cats dictionary, so category index 1 is
// "Sports" with value "17" on either website.
const char* const kCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<Services>
  <Service name="Tube">
    <FormBuilder LoginRequired="TRUE">
      <dictionaries>
        <dictionary Name="Cats"><item Name="Music" Value="10"/><item Name="Sports" Value="17"/></dictionary>
      </dictionaries>
      <title DisplayName="Name of the video"/>
      <tags InvalidChars="," Separator=" " RemoveDuplicates="true"/>
      <category DataType="dropdown" dictionary="Cats"/>
      <customfield Name="studio" DisplayName="Studio"/>
      <uploadfile/>
    </FormBuilder>
  </Service>
  <Service name="open clips">
    <FormBuilder>
      <dictionaries>
        <dictionary Name="Cats"><item Name="Music" Value="10"/><item Name="Sports" Value="17"/></dictionary>
      </dictionaries>
      <title/>
      <category DataType="dropdown" dictionary="Cats"/>
      <customfield Name="author" DisplayName="Author"/>
      <uploadfile/>
    </FormBuilder>
  </Service>
  <Service name="Unreadable"><FormBuilder><title MaxLength="x"/></FormBuilder></Service>
</Services>
)";

// Ends with its own closing tag, so putting it in place of the test language's closing tag keeps
// the document whole and adds the two strings that the login checks report.
const std::string kDialogTexts = R"(
  <string name="cSLoginRequired">LoginRequired</string>
  <string name="cSTryingToLogin">Trying</string>
</Language>)";

class AddVideoModelTest : public DataEntryTest {
protected:
    AddVideoModelTest()
        : catalogue(folder.Write("UploadServices.enc", kCatalogue), TCatalogueTrust::UnsignedDraft) {
        std::string language = test::kTestLanguage;
        // InstallLanguage is called again with the extended text, which sets it as the program
        // language in place of the one the base fixture installed.
        language.replace(language.find("</Language>"), std::string("</Language>").size(), kDialogTexts);
        InstallLanguage("Test", language);
        // Must come before any Open, because the model takes its website list and forms from this
        // catalogue.
        catalogue.LoadServices();
    }

    // The dialog as it opens: on the website chosen at first.
    std::unique_ptr<TAddVideoModel> Open(const TUploadItem* item = nullptr) {
        // The constructor alone does not make a test's starting state; selecting the model's own
        // WebsiteIndex builds the panel, and std::nullopt means that form loaded without a
        // message.
        auto model = std::make_unique<TAddVideoModel>(catalogue, item, EstimatedTextMetrics());
        EXPECT_EQ(model->SelectWebsite(model->WebsiteIndex()), std::nullopt);
        return model;
    }

    static void Choose(TAddVideoModel& model, const std::string& website) {
        const auto& names = model.Websites();
        const auto index = std::find(names.begin(), names.end(), website) - names.begin();
        EXPECT_EQ(model.SelectWebsite(static_cast<int>(index)), std::nullopt) << website;
    }

    // The control of the field of that kind (and name, for custom fields), as the window edits it.
    static TPanelControl& Control(TAddVideoModel& model, TFormBuilderItemKind kind,
                                  const std::string& name = {}) {
        // Controls with no Field are skipped; an empty name matches the first control of that
        // kind, whatever its field name.
        for (TPanelControl& control : model.Panel().Controls) {
            if (control.Field && control.Field->Kind == kind &&
                (name.empty() || control.Field->Name == name)) {
                return control;
            }
        }
        // There is no control to return a reference to, so the lookup throws and the test fails on
        // the exception.
        throw std::logic_error("no such field");
    }

    // Every field of the login website filled in and valid, and the account typed.
    void FillIn(TAddVideoModel& model) {
        // Fills only Tube's fields and leaves the category at the index it opened with; the file
        // is written to disk so that a check on the file's presence passes.
        Control(model, fbkTitle).Text = "Harbour";
        Control(model, fbkTags).Text = "sea boats";
        Control(model, fbkCustomField, "studio").Text = "North";
        Control(model, fbkUploadFile).Text = folder.Write("clip.mp4", "video").string();
        model.Username = "bob";
        model.Password = "secret";
    }

    // Lives in the fixture, so it outlives every model a test body opens against it.
    TUploadXMLInterface catalogue;
};

TEST_F(AddVideoModelTest, TheWebsiteShownFirst) {
    // The list is not in catalogue order (Tube comes first there): "open clips" before "Tube"
    // shows the names are sorted without regard to letter case, since a plain byte order would put
    // "T" before "o".
    EXPECT_THAT(Open()->Websites(), ElementsAre("open clips", "Tube", "Unreadable"));

    struct TCase {
        const char* Name;
        std::string LastUsed;
        std::optional<std::string> ItemWebsite;
        std::string Shown;
    };
    // The last used website is matched ignoring case, and an edited item's website overrides it;
    // when the chosen name is not in the catalogue the first listed website is shown, even if the
    // last used one exists.
    const std::vector<TCase> cases = {
        {"first use", "", std::nullopt, "open clips"},
        {"the website used last, any letter case", "TUBE", std::nullopt, "Tube"},
        {"the website used last is gone", "Gone", std::nullopt, "open clips"},
        {"the edited item's website wins", "Tube", "OPEN CLIPS", "open clips"},
        {"the edited item's website is gone", "Tube", "Gone", "open clips"},
    };
    for (const TCase& c : cases) {
        WriteRegString(kSettingsKey, "LastUsedWebsite", c.LastUsed);
        TUploadItem item;
        // The item is passed only in the cases that give it a website; the other cases open
        // without one.
        item.Website = c.ItemWebsite.value_or("");
        EXPECT_EQ(Open(c.ItemWebsite ? &item : nullptr)->Website(), c.Shown) << c.Name;
    }
}

TEST_F(AddVideoModelTest, TheAccountIsAskedForOnlyWhereTheWebsiteNeedsOne) {
    SaveSiteAccount("Tube", {"bob", "secret"});
    SaveSiteAccount("open clips", {"ann", "hidden"});
    auto model = Open();
    // open clips, the first website, needs no login, so the account saved for it is not filled in.
    EXPECT_FALSE(model->LoginRequired());
    EXPECT_EQ(model->Username, "");
    EXPECT_EQ(model->Password, "");

    Choose(*model, "Tube");
    EXPECT_TRUE(model->LoginRequired());
    EXPECT_EQ(model->Username, "bob");
    EXPECT_EQ(model->Password, "secret");
}

TEST_F(AddVideoModelTest, TypedValuesMoveToTheNextWebsitesForm) {
    WriteRegString(kSettingsKey, "LastUsedWebsite", "Tube");
    auto model = Open();
    Control(*model, fbkTitle).Text = "Harbour";
    Control(*model, fbkCategory).ItemIndex = 1;
    Control(*model, fbkCustomField, "studio").Text = "North";

    // Title and category index survive the switch because both websites have those fields; the
    // studio text does not reach "author", since custom fields carry over only under the same
    // name.
    Choose(*model, "open clips");
    EXPECT_EQ(Control(*model, fbkTitle).Text, "Harbour");
    EXPECT_EQ(Control(*model, fbkCategory).ItemIndex, 1);
    EXPECT_EQ(Control(*model, fbkCustomField, "author").Text, "");
}

TEST_F(AddVideoModelTest, RememberedChoicesAreShownUnlessTheEditedItemHasItsOwn) {
    WriteRegString(SiteKey("Tube"), "Category", "Sports");
    TUploadItem item;
    item.Website = "Tube";
    // The remembered category is stored by entry name ("Sports", index 1), while the item's own
    // Category is an entry value: "10" selects index 0 and overrides the remembered choice.
    EXPECT_EQ(Control(*Open(&item), fbkCategory).ItemIndex, 1);

    item.Category = "10";
    EXPECT_EQ(Control(*Open(&item), fbkCategory).ItemIndex, 0);
}

TEST_F(AddVideoModelTest, TheAccountIsStoredWithSavePasswordAndForgottenWithout) {
    WriteRegString(kSettingsKey, "LastUsedWebsite", "Tube");
    WriteRegString(SiteKey("Tube"), "Category", "Sports");
    auto model = Open();
    model->Username = "bob";
    model->Password = "secret";
    model->CredentialsChanged();
    EXPECT_EQ(ReadSiteAccount("Tube"), (TSiteAccount{"bob", "secret"}));
    // The password reaches the site account yet not the settings file, so it is kept in the secret
    // store.
    EXPECT_THAT(ReadWholeFile(RegistryFileName()), Not(HasSubstr("secret")));

    model->SavePassword = false;
    model->Username = "bobb";
    model->CredentialsChanged();
    // With SavePassword off, CredentialsChanged clears the stored account, and the remembered
    // Category for the website goes with it.
    EXPECT_EQ(ReadSiteAccount("Tube"), (TSiteAccount{"", ""}));
    EXPECT_EQ(ReadRegString(SiteKey("Tube"), "Category"), "");
}

TEST_F(AddVideoModelTest, CheckCleansUpTheKeywordsBeforeItChecks) {
    WriteRegString(kSettingsKey, "LastUsedWebsite", "Tube");
    auto model = Open();
    FillIn(*model);
    // Tube's tags treat "," as invalid with " " as separator and drop duplicates: "a,b,a" becomes
    // "a b a" and then "a b", and Check passes on the cleaned text instead of refusing the comma.
    Control(*model, fbkTags).Text = "a,b,a";
    std::string message;
    EXPECT_TRUE(model->Check(message)) << message;
    EXPECT_EQ(Control(*model, fbkTags).Text, "a b");
}

TEST_F(AddVideoModelTest, CheckMessages) {
    struct TCase {
        const char* Name;
        std::string Website;
        std::function<void(TAddVideoModel&, const std::string& video)> Change;
        std::optional<std::string> Message; // none: all is well
    };
    const std::vector<TCase> cases = {
        {"all filled in", "Tube", [](auto&, auto&) {}, std::nullopt},
        {"no password", "Tube", [](auto& m, auto&) { m.Password = ""; }, "LoginRequired"},
        {"no user name", "Tube", [](auto& m, auto&) { m.Username = ""; }, "LoginRequired"},
        {"an empty field", "Tube", [](auto& m, auto&) { Control(m, fbkTitle).Text = " "; },
         "AllFieldsRequired"},
        {"a website without login asks for no account", "open clips",
         [](auto& m, auto& video) {
             Control(m, fbkCustomField, "author").Text = "Ann";
             Control(m, fbkUploadFile).Text = video;
         },
         std::nullopt},
    };
    for (const TCase& c : cases) {
        WriteRegString(kSettingsKey, "LastUsedWebsite", "Tube");
        auto model = Open();
        FillIn(*model);
        if (c.Website != model->Website()) {
            Choose(*model, c.Website);
        }
        c.Change(*model, folder.Write("clip.mp4", "video").string());
        std::string message;
        // Check returns true exactly when no message is expected, and leaves the message empty on
        // success.
        EXPECT_EQ(model->Check(message), !c.Message) << c.Name;
        EXPECT_EQ(message, c.Message.value_or("")) << c.Name;
    }
}

TEST_F(AddVideoModelTest, OKRemembersTheWebsiteAndTheChoicesAndMakesTheItem) {
    // Stored in lower case on purpose: the confirm writes back the catalogue's spelling "Tube".
    WriteRegString(kSettingsKey, "LastUsedWebsite", "tube");
    auto model = Open();
    FillIn(*model);
    Control(*model, fbkCategory).ItemIndex = 1;
    std::string message;
    ASSERT_TRUE(model->Confirm(message)) << message;

    EXPECT_EQ(ReadRegString(kSettingsKey, "LastUsedWebsite"), "Tube");
    // The category is remembered by entry name but put into the item by value ("Sports" against
    // "17"), and only the website's own custom field is in the result.
    EXPECT_EQ(ReadRegString(SiteKey("Tube"), "Category"), "Sports");
    const TUploadItem& item = model->Result();
    EXPECT_EQ(item.Website, "Tube");
    EXPECT_EQ(item.Title, "Harbour");
    EXPECT_EQ(item.Category, "17");
    EXPECT_THAT(item.CustomFields, ElementsAre(FieldsAre("studio", "North")));
}

TEST_F(AddVideoModelTest, OKWithAWrongEntryChangesNothing) {
    WriteRegString(kSettingsKey, "LastUsedWebsite", "Tube");
    auto model = Open();
    std::string message;
    // Every field is empty too, yet the login message is reported, so the account is checked
    // before the fields; a failed confirm writes no settings.
    EXPECT_FALSE(model->Confirm(message));
    EXPECT_EQ(message, "LoginRequired");
    EXPECT_EQ(ReadRegString(kSettingsKey, "LastUsedWebsite"), "Tube");
    EXPECT_EQ(ReadRegString(SiteKey("Tube"), "Category"), "");
}

TEST_F(AddVideoModelTest, AnUnreadableFormLeavesThePanelEmpty) {
    auto model = Open();
    Control(*model, fbkTitle).Text = "Harbour";
    // Index 2 is Unreadable in the sorted list; the message names the broken attribute, and the
    // typed title is kept through the failed selection and shown again on open clips.
    const auto message = model->SelectWebsite(2);
    ASSERT_TRUE(message);
    EXPECT_THAT(*message, HasSubstr("MaxLength"));
    EXPECT_TRUE(model->Panel().Controls.empty());

    Choose(*model, "open clips");
    EXPECT_EQ(Control(*model, fbkTitle).Text, "Harbour");
}

TEST_F(AddVideoModelTest, ThePanelGrowsAndShrinksWithTheRows) {
    WriteRegString(kSettingsKey, "LastUsedWebsite", "Tube");
    auto model = Open();
    // Tube's form has five rows (title, tags, category, studio, file) and open clips' form four,
    // with no tags row.
    const int tube = model->PanelHeightChange();
    Choose(*model, "open clips");
    // One row fewer: a single-line row is 25 high and rows are 3 apart.
    EXPECT_EQ(model->PanelHeightChange(), tube - 28);
}

} // namespace
} // namespace quillora
