/*
 * Checks the about dialog through its widgets. The window title and version label must carry the
 * file version text. The credits list must name each bundled library. OK, Enter and Escape must
 * each close the dialog with an accepted result.
 */
#include "SettingsWindowsFixture.h"
#include "common/uVersion.h"
#include "gui/dialogs/frmAbout.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace quillora {
namespace {

class AboutFormTest : public test::SettingsWindowsFixture {};

TEST_F(AboutFormTest, ShowsTheVersionAndTheLibrariesWithTheirLicences) {
    TAboutForm about(nullptr);
    const QString version = QString::fromStdString(GetFileVersionText());

    EXPECT_EQ(about.windowTitle(), "About Ostrandel Quillora V " + version);
    EXPECT_EQ(about.lVersion()->text(), "V " + version);
    QStringList credits;
    for (int row = 0; row < about.Credits()->count(); ++row) {
        credits << about.Credits()->item(row)->text();
    }
    // QStringList::filter matches substrings, so each library passes as long as any credit line
    // contains its name.
    for (const char* library : {"Qt 6", "libcurl", "libxml2", "Nettle", "zlib", "libsecret"}) {
        EXPECT_FALSE(credits.filter(library).isEmpty()) << library;
    }
    // The check is the reverse here: no credit line may mention httplib.
    EXPECT_TRUE(credits.filter("httplib").isEmpty()) << "only the tests use it";
}

TEST_F(AboutFormTest, OKEnterAndEscapeCloseTheBox) {
    // Each closer gets a freshly built and shown dialog, so one closing cannot hide a failure of
    // the next.
    const std::pair<const char*, std::function<void(TAboutForm&)>> closers[] = {
        {"OK", [](TAboutForm& about) { about.IBtnOK()->click(); }},
        {"Enter", [](TAboutForm& about) { QTest::keyClick(&about, Qt::Key_Return); }},
        {"Escape", [](TAboutForm& about) { QTest::keyClick(&about, Qt::Key_Escape); }},
    };
    for (const auto& [name, close] : closers) {
        TAboutForm about(nullptr);
        about.show();
        close(about);
        EXPECT_FALSE(about.isVisible()) << name;
        // Escape too must leave the result Accepted, although a plain QDialog rejects on Escape.
        EXPECT_EQ(about.result(), QDialog::Accepted) << name;
    }
}

} // namespace
} // namespace quillora
