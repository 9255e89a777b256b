/*
 * Checks that Qt's own dialog texts follow the program's language. A fixture copies the shipped
 * language files into a temporary program folder, and QtTexts reads the Yes, No and Open labels
 * off freshly made dialogs. The test switches the loaded language while a TQtTranslations object
 * lives, then checks again after it is gone. LocaleOfLanguage must map English language names to
 * QLocale values and give nothing for any other name.
 */
#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "gui/components/uDialogs.h"
#include "gui/components/uQtTranslations.h"
#include "localization/uLanguage.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <gtest/gtest.h>
#include <memory>

namespace quillora {
namespace {

// The shipped language files in a program folder of the test's own.
class QtTranslationsTest : public testing::Test {
protected:
    QtTranslationsTest() {
        for (const char* name : {"English", "German", "Russian"}) {
            FFolder.Write(std::string("Lang/") + name + ".xml",
                          test::SourceFile(std::string("data/Lang/") + name + ".xml"));
        }
    }

    // What Qt's own boxes and file chooser say for Yes, No and Open.
    static std::vector<QString> QtTexts() {
        const auto box = MakeQuestionBox(nullptr, TAskKind::Confirmation, "?");
        const auto chooser = MakeOpenDialog(nullptr, "", "", false);
        // The non-native chooser is forced, so the Accept label comes from Qt's own widgets, which
        // the translation affects.
        chooser->setOption(QFileDialog::DontUseNativeDialog);
        return {box->button(QMessageBox::Yes)->text(), box->button(QMessageBox::No)->text(),
                chooser->labelText(QFileDialog::Accept)};
    }

    test::TTempFolder FFolder;
    // Members are initialised in declaration order, so FFolder exists before its path is put into
    // the environment variable.
    test::TScopedEnv FProgramFolder{"QUILLORA_PROGRAM_FOLDER", FFolder.Path().string()};
    std::shared_ptr<TXMLLanguage> FLanguage = std::make_shared<TXMLLanguage>();
};

TEST_F(QtTranslationsTest, QtsOwnTextsFollowTheLanguageAsItChanges) {
    const std::vector<QString> english = {"&Yes", "&No", "&Open"};
    // German is loaded before TQtTranslations is made, so the first check shows that it picks up a
    // language already loaded. The later loads show that it follows each change.
    ASSERT_TRUE(FLanguage->LoadLanguage("German"));
    {
        const TQtTranslations translations(FLanguage);
        EXPECT_EQ(QtTexts(), (std::vector<QString>{"&Ja", "&Nein", "&Öffnen"}));
        ASSERT_TRUE(FLanguage->LoadLanguage("Russian"));
        EXPECT_EQ(QtTexts(), (std::vector<QString>{"&Да", "&Нет", "&Открыть"}));
        ASSERT_TRUE(FLanguage->LoadLanguage("English"));
        EXPECT_EQ(QtTexts(), english);
        ASSERT_TRUE(FLanguage->LoadLanguage("German"));
    }
    EXPECT_EQ(QtTexts(), english) << "the translation goes with its owner";
}

TEST(QtTranslationsLocaleTest, ALanguageIsFoundByItsEnglishName) {
    EXPECT_EQ(LocaleOfLanguage("German")->language(), QLocale::German);
    EXPECT_EQ(LocaleOfLanguage("Russian")->language(), QLocale::Russian);
    EXPECT_EQ(LocaleOfLanguage("English")->language(), QLocale::English);
    // A name that is not a language, and the empty name, both give no locale.
    EXPECT_FALSE(LocaleOfLanguage("readme"));
    EXPECT_FALSE(LocaleOfLanguage(""));
}

} // namespace
} // namespace quillora
