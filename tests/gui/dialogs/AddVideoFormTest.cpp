/*
 * Drives the upload dialog through its real widgets against the demo catalogue. The fixture writes
 * the English texts and the catalogue into a temporary program folder, points the config home
 * there and keeps secrets in memory, so each test's settings and accounts stay inside that folder.
 * Open stores the last used website before it builds the form, because the form starts on that
 * website. Field finds a panel widget by field kind through the model's control list, and the
 * typing helpers send real key clicks so the form's edit handlers run. The Verify tests start a
 * demo website process and load a catalogue that points at it.
 */
#include "DemoWebsiteProcess.h"
#include "ProcessEvents.h"
#include "QtPrinters.h"
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"
#include "catalogue/uUploadXMLInterface.h"
#include "gui/components/uFormPanelView.h"
#include "gui/dialogs/frmAddVideo.h"
#include "localization/uLanguage.h"
#include "settings/uSecretStore.h"
#include "settings/uSettings.h"
#include "settings/uSiteAccount.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using test::ProcessEventsUntil;
using test::TDialogCall;

// The shipped English texts and the demo catalogue, in a program folder and settings of the test's own.
class AddVideoFormTest : public ::testing::Test {
protected:
    // The language file has to be written into the program folder before LoadLanguage can find it.
    AddVideoFormTest() {
        folder.Write("Lang/English.xml", test::SourceFile("data/Lang/English.xml"));
        auto language = std::make_shared<TXMLLanguage>();
        EXPECT_TRUE(language->LoadLanguage("English"));
        SetProgramLanguage(language);
        // The memory store is installed before any test saves an account.
        InstallSecretStore(std::make_unique<TMemorySecretStore>());
        UseCatalogue(test::SourceFile("data/catalogue/UploadServices.xml"));
    }
    // The form is reset first, so it is destroyed while the program language is still set.
    ~AddVideoFormTest() override {
        form.reset();
        SetProgramLanguage(nullptr);
    }

    // Call this before Open, because the form is built on *catalogue.
    void UseCatalogue(const std::string& text) {
        catalogue = std::make_unique<TUploadXMLInterface>(folder.Write("UploadServices.enc", text),
                                                          TCatalogueTrust::UnsignedDraft);
        catalogue->LoadServices();
    }

    // When the website named is not in the catalogue ("Gone" below), the form falls back to
    // "DemoTube", the first website.
    void Open(const std::string& website, const TUploadItem* item = nullptr) {
        WriteRegString(kSettingsKey, "LastUsedWebsite", website);
        form = std::make_unique<TAddVideoForm>(*catalogue, item, nullptr);
        form->show();
    }

    // The combo box selects the matching entry, which fires the form's website-change handling
    // just as a user pick would.
    void ChooseWebsite(const QString& website) { form->cbWebsite()->setCurrentText(website); }

    // The widget of the form's field of that kind.
    QWidget* Field(TFormBuilderItemKind kind) const {
        // Control index i is assumed to be widget i of pnlMain. Entries without a Field are
        // skipped, and the first match wins.
        const auto& controls = form->Model().Panel().Controls;
        for (std::size_t index = 0; index < controls.size(); ++index) {
            if (controls[index].Field && controls[index].Field->Kind == kind) {
                return form->pnlMain()->ControlWidget(index);
            }
        }
        // A missing kind fails the test but lets it run on with nullptr.
        ADD_FAILURE() << "no field of kind " << kind;
        return nullptr;
    }
    QLineEdit* Edit(TFormBuilderItemKind kind) const { return qobject_cast<QLineEdit*>(Field(kind)); }
    QComboBox* List(TFormBuilderItemKind kind) const { return qobject_cast<QComboBox*>(Field(kind)); }
    // The field is cleared first, so the typed text replaces the old value instead of adding to
    // it.
    void Type(TFormBuilderItemKind kind, const QString& text) {
        Edit(kind)->clear();
        QTest::keyClicks(Field(kind), text);
    }

    // Every field of "DemoTube Open" filled in and valid; the file chosen with the browse button.
    void FillInOpenForm() {
        Type(fbkTitle, "Harbour at dawn");
        // The description is not a QLineEdit, so Edit would give nullptr. It is typed into
        // directly, with no clear.
        QTest::keyClicks(Field(fbkDescription), "Boats leaving");
        Type(fbkTags, "harbour sea");
        Type(fbkCustomField, "Ann");
        // The answer is queued before the click, so the scripted file dialog returns this freshly
        // written file.
        dialogs.AnswerFileName(QString::fromStdString(folder.Write("videos/clip.mp4", "video").string()));
        // The first push button in the panel is taken to be the browse button.
        QTest::mouseClick(form->pnlMain()->findChild<QPushButton*>(), Qt::LeftButton);
    }

    // folder is declared first, so its path exists when programFolder and configHome are
    // initialised.
    test::TTempFolder folder;
    test::TScopedEnv programFolder{"QUILLORA_PROGRAM_FOLDER", folder.Path().string()};
    test::TScopedEnv configHome{"XDG_CONFIG_HOME", (folder.Path() / "config").string()};
    test::TScriptedDialogs dialogs;
    std::unique_ptr<TUploadXMLInterface> catalogue;
    std::unique_ptr<TAddVideoForm> form;
};

// The stored account fills the login box only while a website that needs a login is selected.
TEST_F(AddVideoFormTest, TheAccountIsAskedForOnlyWhereTheWebsiteNeedsOne) {
    SaveSiteAccount("DemoTube", {"bob", "secret"});
    Open("DemoTube");
    EXPECT_EQ(form->windowTitle(), "Upload Video");
    EXPECT_EQ(form->cbWebsite()->currentText(), "DemoTube");
    EXPECT_TRUE(form->gbLogin()->isEnabled());
    EXPECT_TRUE(form->btnVerify()->isEnabled());
    EXPECT_EQ(form->edtUsername()->text(), "bob");
    EXPECT_EQ(form->edtPassword()->text(), "secret");
    EXPECT_EQ(form->edtPassword()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(form->cbSavePassword()->isChecked());
    EXPECT_EQ(form->lVerify()->text(), "");

    // The open website needs no login, so the login box is disabled and emptied.
    ChooseWebsite("DemoTube Open");
    EXPECT_FALSE(form->gbLogin()->isEnabled());
    EXPECT_FALSE(form->edtUsername()->isEnabled());
    EXPECT_FALSE(form->btnVerify()->isEnabled());
    EXPECT_EQ(form->edtUsername()->text(), "");
    EXPECT_EQ(form->edtPassword()->text(), "");
}

// Each website remembers its own category, kept under its site key.
TEST_F(AddVideoFormTest, TypedValuesAndRememberedChoicesAreShown) {
    WriteRegString(SiteKey("DemoTube Open"), "Category", "Travel");
    WriteRegString(SiteKey("DemoTube"), "Category", "Music");
    Open("DemoTube Open");
    EXPECT_EQ(List(fbkCategory)->currentText(), "Travel");
    Type(fbkTitle, "Harbour at dawn");
    ChooseWebsite("DemoTube");
    EXPECT_EQ(Edit(fbkTitle)->text(), "Harbour at dawn");
    // The category carried over from "DemoTube Open" wins over DemoTube's remembered "Music".
    EXPECT_EQ(List(fbkCategory)->currentText(), "Travel") << "the value carried wins over the remembered one";
}

TEST_F(AddVideoFormTest, TheDialogFitsItsHeightToTheWebsitesForm) {
    Open("DemoTube");
    const int demoTube = form->height();
    ChooseWebsite("DemoTube Open");
    // One drop-down row fewer: 25 high, 3 apart.
    EXPECT_EQ(form->height(), demoTube - 28);
    // bottom() is the button's last pixel row, so 3 empty rows are left below the button.
    EXPECT_EQ(form->btnOK()->geometry().bottom(), form->height() - 4);
}

TEST_F(AddVideoFormTest, CheckCleansUpTheKeywordsAndSaysWhatIsWrong) {
    Open("DemoTube Open");
    FillInOpenForm();
    Type(fbkTags, "sea,boats,sea");
    QTest::mouseClick(form->btnCheck(), Qt::LeftButton);
    // Check turns commas into spaces and drops the repeated "sea".
    EXPECT_EQ(Edit(fbkTags)->text(), "sea boats");

    // A title of only a space counts as empty.
    Type(fbkTitle, " ");
    QTest::mouseClick(form->btnCheck(), Qt::LeftButton);

    // Three dialogs are expected: the file dialog from FillInOpenForm, the information box from
    // the first Check, and the warning from the second.
    ASSERT_EQ(dialogs.Asked().size(), 3u);
    EXPECT_EQ(dialogs.Asked()[0].Call, TDialogCall::OpenFileName);
    EXPECT_EQ(dialogs.Asked()[1].Call, TDialogCall::ShowInformation);
    EXPECT_EQ(dialogs.Asked()[1].Text, "All entries are valid.");
    EXPECT_EQ(dialogs.Asked()[2].Call, TDialogCall::ShowWarning);
    EXPECT_EQ(dialogs.Asked()[2].Text, QString::fromStdString(TranslateUtf8("cSAllFieldsRequired")));
}

TEST_F(AddVideoFormTest, OKAsksForTheAccountWhereTheWebsiteNeedsOne) {
    Open("DemoTube Open");
    FillInOpenForm();
    ChooseWebsite("DemoTube");
    QTest::mouseClick(form->btnOK(), Qt::LeftButton);
    // Without an account, OK warns and leaves the dialog open.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(dialogs.Asked().back().Text, QString::fromStdString(TranslateUtf8("cSLoginRequired")));
    EXPECT_EQ(ReadRegString(kSettingsKey, "LastUsedWebsite"), "DemoTube Open") << "only OK remembers it";
}

TEST_F(AddVideoFormTest, OKHandsBackTheItemAndRemembersTheWebsite) {
    Open("Gone");
    ASSERT_EQ(form->cbWebsite()->currentText(), "DemoTube");
    ChooseWebsite("DemoTube Open");
    FillInOpenForm();
    // The third entry is remembered as its shown text "Travel", while the item carries its value
    // "3".
    List(fbkCategory)->setCurrentIndex(2);
    QTest::mouseClick(form->btnOK(), Qt::LeftButton);

    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(ReadRegString(kSettingsKey, "LastUsedWebsite"), "DemoTube Open");
    EXPECT_EQ(ReadRegString(SiteKey("DemoTube Open"), "Category"), "Travel");
    const TUploadItem& item = form->Item();
    EXPECT_EQ(item.Website, "DemoTube Open");
    EXPECT_EQ(item.Title, "Harbour at dawn");
    EXPECT_EQ(item.Description, "Boats leaving");
    EXPECT_EQ(item.Category, "3");
    // The custom field typed as "Ann" is handed back under the name AUTHOR.
    EXPECT_THAT(item.CustomFields, ::testing::ElementsAre(::testing::FieldsAre("AUTHOR", "Ann")));
}

TEST_F(AddVideoFormTest, TheAccountIsSavedAsTypedOrForgotten) {
    WriteRegString(SiteKey("DemoTube"), "Category", "Music");
    Open("DemoTube");
    // The account is stored while it is typed, with no OK needed.
    QTest::keyClicks(form->edtUsername(), "bob");
    QTest::keyClicks(form->edtPassword(), "secret");
    EXPECT_EQ(ReadSiteAccount("DemoTube"), (TSiteAccount{"bob", "secret"}));

    // Unchecking "save password" wipes the stored account and also the site's remembered category.
    QTest::mouseClick(form->cbSavePassword(), Qt::LeftButton);
    EXPECT_EQ(ReadSiteAccount("DemoTube"), (TSiteAccount{"", ""}));
    EXPECT_EQ(ReadRegString(SiteKey("DemoTube"), "Category"), "");
}

TEST_F(AddVideoFormTest, VerifyLogsInWithTheTypedAccount) {
    // The demo website accepts only bob with the password "secret".
    const test::TDemoWebsiteProcess website({"--account", "bob:secret"});
    UseCatalogue(website.DemoCatalogueText());
    struct TCase {
        QString Password;
        QString Shown;
        QColor Colour;
    };
    const std::vector<TCase> cases = {{"secret", "Login successful", QColor(0, 128, 0)},
                                      {"wrong", "Login failed", QColor(255, 0, 0)}};
    for (const TCase& c : cases) {
        Open("DemoTube");
        // "Save password" is turned off, so any stored password could only have come from the
        // check itself.
        form->cbSavePassword()->setChecked(false);
        form->edtUsername()->setText("bob");
        form->edtPassword()->setText(c.Password);
        QTest::mouseClick(form->btnVerify(), Qt::LeftButton);
        // The Verify button stays disabled until the login attempt answers, and ProcessEventsUntil
        // waits for it to be enabled again.
        EXPECT_FALSE(form->btnVerify()->isEnabled());
        EXPECT_EQ(form->lVerify()->text(), "Logging in...");
        ASSERT_TRUE(ProcessEventsUntil([&] { return form->btnVerify()->isEnabled(); }))
            << c.Shown.toStdString();
        EXPECT_EQ(form->lVerify()->text(), c.Shown);
        // A good login shows in green (0,128,0), a failed one in red.
        EXPECT_EQ(form->lVerify()->palette().color(QPalette::WindowText), c.Colour);
        EXPECT_EQ(ReadSiteAccount("DemoTube").Password, "") << "checking stores nothing";
    }
}

TEST_F(AddVideoFormTest, ClosingDuringVerifyStopsTheCheck) {
    // --slow-ms makes the demo website answer slowly, so the check is still running when the
    // dialog is rejected.
    const test::TDemoWebsiteProcess website({"--account", "bob:secret", "--slow-ms", "10000"});
    UseCatalogue(website.DemoCatalogueText());
    Open("DemoTube");
    form->edtUsername()->setText("bob");
    form->edtPassword()->setText("secret");
    QTest::mouseClick(form->btnVerify(), Qt::LeftButton);
    // The rest of the dialog stays usable meanwhile.
    Type(fbkTitle, "Harbour");
    EXPECT_EQ(ReadItemFromPanel(form->Model().Panel()).Title, "Harbour");
    EXPECT_TRUE(form->Model().Verifying());

    form->reject();
    // Rejecting stops the check at once, and after the next event pass nothing is left in the
    // verify state.
    EXPECT_FALSE(form->Model().Verifying());
    EXPECT_FALSE(form->isVisible());
    QApplication::processEvents();
    EXPECT_EQ(form->Model().VerifyState(), TVerifyState::None);
}

} // namespace
} // namespace quillora
