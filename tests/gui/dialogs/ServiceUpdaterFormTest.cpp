/*
 * Tests the window that downloads the website catalogue and replaces the program's copy. The
 * fixture writes an old catalogue signed with the test key as version 1, installs a program
 * catalogue, and runs a local HTTPS server. The updater's address comes from the UpdateURL
 * setting. Each test serves a container signed as version 2 and runs the update, or lets an
 * automatic or an options-started update run. It then waits for Updating() to turn false and
 * checks the window's result, the boxes shown, the catalogue file's bytes and the website names
 * loaded.
 */
#include "CatalogueServer.h"
#include "CatalogueTrust.h"
#include "SettingsWindowsFixture.h"
#include "catalogue/Encryption.h"
#include "catalogue/uOwnCatalogue.h"
#include "catalogue/uUploadXMLInterface.h"
#include "common/uFileUtils.h"
#include "gui/dialogs/frmOptions.h"
#include "gui/dialogs/frmServiceUpdater.h"
#include "settings/uSettings.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <gmock/gmock.h>

namespace quillora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::string kOldCatalogue = "<Services><Service name=\"Old\"/></Services>";

// A catalogue large enough to arrive in several pieces.
std::string NewCatalogue() {
    // 2000 padding comments make the catalogue big enough to arrive in several pieces, so the
    // progress bar can rise before the download ends.
    std::string xml = "<Services><Service name=\"New\"/>";
    for (int i = 0; i < 2000; ++i) {
        xml += "<!-- padding " + std::to_string(i) + " -->";
    }
    return xml + "</Services>";
}

// A program folder with an old catalogue, a main window to own the update's window, and a local
// server to update from.
class ServiceUpdaterFormTest : public test::SettingsWindowsFixture {
protected:
    // The catalogue file is written and signed before the program catalogue is installed, and
    // oldBytes keeps the exact bytes so failed or cancelled updates can be checked byte for byte.
    ServiceUpdaterFormTest() {
        WriteContainerFile(CatalogueFileName(), kOldCatalogue, {});
        test::SignWithTestKey(CatalogueFileName(), 1);
        oldBytes = ReadWholeFile(CatalogueFileName());
        SetProgramCatalogue(std::make_shared<TUploadXMLInterface>());
        owner.resize(400, 300);
        owner.show();
    }
    // Removes the program catalogue so the next test does not see this one's.
    ~ServiceUpdaterFormTest() override { SetProgramCatalogue(nullptr); }

    // The server offers `container`, signed with the test key as a newer version.
    void Serve(const std::string& container) {
        server.SetCatalogue(container);
        // Version 2 is higher than the version-1 signature of the installed file, so the served
        // container counts as newer.
        server.SetSignature(test::TestSigningKey().Sign(container, 2));
    }

    // Where the updater downloads from: a path of the local server, or a whole address.
    void UpdateFrom(const std::string& pathOrAddress) {
        // Anything starting with "http" is stored as a whole address; any other text is taken as a
        // path on the local server, whose address is prefixed.
        const bool address = pathOrAddress.starts_with("http");
        WriteRegString(kSettingsKey, "UpdateURL", address ? pathOrAddress : server.URL(pathOrAddress));
    }

    bool WaitUntilDone(TServiceUpdaterForm& form) {
        // True once the update has finished, false if ProcessEventsUntil gives up first.
        return test::ProcessEventsUntil([&] { return !form.Updating(); });
    }

    std::vector<std::string> WebsiteNames() const { return ProgramCatalogue()->GetServiceNames(); }

    QWidget owner;
    test::TCatalogueServer server;
    // Declared after server, so the server already exists when its certificate file is read here.
    test::TScopedEnv trustedCertificate{"SSL_CERT_FILE", server.CertificateFile()};
    std::string oldBytes;
};

TEST_F(ServiceUpdaterFormTest, ADownloadShowsItsProgressAndReplacesTheCatalogue) {
    const std::string served = EncryptContainer(NewCatalogue(), {});
    Serve(served);
    UpdateFrom("/UploadServices.xml.enc");
    TServiceUpdaterForm form(&owner);
    form.RunUpdate();

    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "Updating the website list");
    EXPECT_EQ(form.lText()->text(), "Downloading the latest website list, please wait...");
    EXPECT_EQ(form.btnCancel()->text(), "&Cancel");
    // The updating window has no close button; it can only be ended with Cancel.
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    ASSERT_TRUE(WaitUntilDone(form));

    // After a finished download the bar stands at its maximum.
    EXPECT_EQ(form.ProgressBar()->value(), form.ProgressBar()->maximum());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(dialogs.Asked().empty());
    // The installed file is replaced with the served container exactly as served, not with a
    // decrypted copy.
    EXPECT_EQ(ReadWholeFile(CatalogueFileName()), served);
    EXPECT_THAT(WebsiteNames(), ElementsAre("New"));
}

TEST_F(ServiceUpdaterFormTest, AFailedDownloadSaysWhyAndKeepsTheOldCatalogue) {
    struct TCase {
        const char* Name;
        std::string From;
        std::vector<std::string> Reason;
    };
    // Each case names the address to update from and the texts the error box must contain: the
    // address tried, and the status or the failed connect.
    const std::vector<TCase> cases = {
        {"HTTP status", "/status/404", {server.URL("/status/404"), "404"}},
        {"refused", "http://127.0.0.1:1/UploadServices.xml.enc", {"http://127.0.0.1:1/", "connect"}},
        {"no catalogue", "/status/200", {server.URL("/status/200")}},
    };
    for (const TCase& c : cases) {
        // dialogs is shared by all iterations, so each case expects exactly one more box than
        // before it started.
        const std::size_t before = dialogs.Asked().size();
        UpdateFrom(c.From);
        TServiceUpdaterForm form(&owner);
        form.RunUpdate();
        ASSERT_TRUE(WaitUntilDone(form)) << c.Name;

        ASSERT_EQ(dialogs.Asked().size(), before + 1) << c.Name;
        const test::TAskedDialog& box = dialogs.Asked().back();
        EXPECT_EQ(box.Call, test::TDialogCall::ShowError) << c.Name;
        // The error box is parented to the window that owns the updater.
        EXPECT_EQ(box.Parent, &owner) << c.Name;
        EXPECT_THAT(box.Text.toStdString(), HasSubstr("The website list could not be updated.")) << c.Name;
        for (const std::string& part : c.Reason) {
            EXPECT_THAT(box.Text.toStdString(), HasSubstr(part)) << c.Name;
        }
        // A failed update must leave the old file and the loaded names untouched.
        EXPECT_EQ(ReadWholeFile(CatalogueFileName()), oldBytes) << c.Name;
        EXPECT_THAT(WebsiteNames(), ElementsAre("Old")) << c.Name;
    }
}

TEST_F(ServiceUpdaterFormTest, AnUpdateSaysWhyTheUsersOwnWebsitesAreLeftOut) {
    // The user's own website file is written with owner-only permissions; the update still
    // succeeds but warns why those websites are not used.
    WriteFileAtomically(OwnCatalogueFileName(), "<Websites><Service name=\"Mine\"></Websites>", 0600);
    Serve(EncryptContainer(NewCatalogue(), {}));
    UpdateFrom("/UploadServices.xml.enc");
    TServiceUpdaterForm form(&owner);
    form.RunUpdate();
    ASSERT_TRUE(WaitUntilDone(form));

    EXPECT_EQ(form.result(), QDialog::Accepted);
    ASSERT_EQ(dialogs.Asked().size(), 1u);
    EXPECT_EQ(dialogs.Asked()[0].Call, test::TDialogCall::ShowWarning);
    EXPECT_THAT(dialogs.Asked()[0].Text.toStdString(), HasSubstr("Your own websites are not used: "));
    EXPECT_THAT(WebsiteNames(), ElementsAre("New"));
}

TEST_F(ServiceUpdaterFormTest, CancelMidDownloadLeavesTheCatalogueAsItWas) {
    Serve(EncryptContainer(NewCatalogue(), {tetTwoFish, false, ""}));
    UpdateFrom("/slow");
    TServiceUpdaterForm form(&owner);
    form.RunUpdate();
    // Waiting for progress above 0 makes sure Cancel falls in the middle of the download, not
    // before it starts.
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return form.ProgressBar()->value() > 0; }));

    form.btnCancel()->click();
    ASSERT_TRUE(WaitUntilDone(form));
    EXPECT_FALSE(form.isVisible());
    // Cancel ends the window as rejected, shows no box and keeps the old catalogue.
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(dialogs.Asked().empty());
    EXPECT_EQ(ReadWholeFile(CatalogueFileName()), oldBytes);
    EXPECT_THAT(WebsiteNames(), ElementsAre("Old"));
}

TEST_F(ServiceUpdaterFormTest, AtTheStartNothingHappensUnlessDue) {
    WriteRegInteger(kSettingsKey, "Auto Update", 0);
    // With "Auto Update" set to 0, no update window is made and nullptr is returned.
    EXPECT_EQ(UpdateCatalogueIfDue(&owner), nullptr);

    WriteRegInteger(kSettingsKey, "Auto Update", 1);
    Serve(EncryptContainer(NewCatalogue(), {}));
    UpdateFrom("/UploadServices.xml.enc");
    // The QPointer turns null when the window deletes itself, which the wait below relies on.
    const QPointer<TServiceUpdaterForm> form = UpdateCatalogueIfDue(&owner);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return form.isNull(); })) << "it frees itself when done";
    EXPECT_THAT(WebsiteNames(), ElementsAre("New"));
}

TEST_F(ServiceUpdaterFormTest, UpdateNowInTheOptionsKeepsTheOptionsWaitingUntilItIsOver) {
    Serve(EncryptContainer(NewCatalogue(), {}));
    UpdateFrom("/UploadServices.xml.enc");
    TOptionsForm options("English", &owner);
    options.show();
    options.btUpdate()->click();

    // The update window is a child of the options window and is window-modal to it.
    const QPointer<TServiceUpdaterForm> form = options.findChild<TServiceUpdaterForm*>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return form.isNull(); }));
    EXPECT_THAT(WebsiteNames(), ElementsAre("New"));
    EXPECT_TRUE(dialogs.Asked().empty());
}

} // namespace
} // namespace quillora
