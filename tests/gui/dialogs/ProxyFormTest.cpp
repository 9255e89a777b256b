/*
 * Tests the proxy settings dialog against the stored connection settings that a
 * SettingsWindowsFixture provides. Each test writes the stored settings, builds a TProxyForm,
 * drives its widgets and then checks the widgets, the stored settings and the boxes the scripted
 * dialogs recorded. The dialog's edits take effect in the stored settings straight away. A bad
 * port is refused with a message both on edit and on OK. Test connection uses a local Tinyproxy
 * and a local HTTPS catalogue server, and the dialog's controls stay disabled until the answer
 * arrives.
 */
#include "CatalogueServer.h"
#include "SettingsWindowsFixture.h"
#include "Tinyproxy.h"
#include "gui/dialogs/frmProxy.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gmock/gmock.h>

namespace quillora {

// EXPECT_EQ needs this to compare settings; it compares the mode, host, port, user name and
// password, and nothing else.
bool operator==(const TConnectionSettings& a, const TConnectionSettings& b) {
    return a.Mode == b.Mode && a.ProxyHost == b.ProxyHost && a.ProxyPort == b.ProxyPort &&
           a.ProxyUsername == b.ProxyUsername && a.ProxyPassword == b.ProxyPassword;
}

// GoogleTest finds this through the argument's namespace, so a failed comparison prints the
// settings in a readable form instead of as raw bytes.
void PrintTo(const TConnectionSettings& s, std::ostream* out) {
    *out << "{" << (s.Mode == cmProxy ? "proxy" : "direct") << ", " << s.ProxyHost << ":" << s.ProxyPort
         << ", " << s.ProxyUsername << "/" << s.ProxyPassword << "}";
}

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The stored settings most tests start from: a proxy with a login, so authentication is on and
// every field holds a value.
const TConnectionSettings kProxyWithLogin{cmProxy, "proxy.example", 3128, "me", "proxy-Secret9"};

class ProxyFormTest : public test::SettingsWindowsFixture {};

TEST_F(ProxyFormTest, ShowsTheStoredProxyWithItsLoginAndChangesNothing) {
    SetConnectionSettings(kProxyWithLogin);
    TProxyForm proxy(nullptr);

    EXPECT_TRUE(proxy.rbUseProxy()->isChecked());
    EXPECT_EQ(proxy.edtHost()->text(), "proxy.example");
    EXPECT_EQ(proxy.edtPort()->text(), "3128");
    EXPECT_EQ(proxy.edtUser()->text(), "me");
    EXPECT_EQ(proxy.edtPassword()->text(), "proxy-Secret9");
    EXPECT_EQ(proxy.edtPassword()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(proxy.cbAuth()->isChecked());
    EXPECT_TRUE(proxy.edtUser()->isEnabled());
    EXPECT_TRUE(proxy.edtPassword()->isEnabled());
    // Opening the dialog must leave the stored settings exactly as they were, with no box shown.
    EXPECT_EQ(GetConnectionSettings(), kProxyWithLogin);
    EXPECT_TRUE(dialogs.Asked().empty());
}

TEST_F(ProxyFormTest, EveryChangeIsInForceAtOnce) {
    struct TCase {
        const char* Name;
        std::function<void(TProxyForm&)> Change;
        TConnectionSettings Expected;
        std::vector<QString> Messages;
    };
    // Each case starts from fresh stored settings and a new dialog, makes one change, then checks
    // the stored settings at once, without pressing OK, along with the boxes that change raised.
    const std::vector<TCase> cases = {
        {"clearing the port",
         [](TProxyForm& p) { p.edtPort()->clear(); },
         {cmProxy, "proxy.example", 0, "me", "proxy-Secret9"},
         {}},
        {"unchecking authentication",
         [](TProxyForm& p) { p.cbAuth()->click(); },
         {cmProxy, "proxy.example", 3128, "", ""},
         {}},
        {"direct connection",
         [](TProxyForm& p) { p.rbDirect()->click(); },
         {cmDirect, "proxy.example", 3128, "me", "proxy-Secret9"},
         {}},
        {"another host",
         [](TProxyForm& p) { p.edtHost()->setText("other.example"); },
         {cmProxy, "other.example", 3128, "me", "proxy-Secret9"},
         {}},
        {"a port that is no number",
         [](TProxyForm& p) { p.edtPort()->setText("31a"); },
         kProxyWithLogin,
         {"Proxy port must be numerical"}},
    };
    for (const TCase& c : cases) {
        SetConnectionSettings(kProxyWithLogin);
        TProxyForm proxy(nullptr);
        // Messages() collects every box since the fixture was made, across all loop iterations, so
        // only the tail after this index belongs to the current case.
        const std::size_t before = Messages().size();
        c.Change(proxy);
        EXPECT_EQ(GetConnectionSettings(), c.Expected) << c.Name;
        const std::vector<QString> messages = Messages();
        EXPECT_EQ(
            std::vector<QString>(messages.begin() + static_cast<std::ptrdiff_t>(before), messages.end()),
            c.Messages)
            << c.Name;
    }
}

TEST_F(ProxyFormTest, DirectConnectionDisablesTheProxyFieldsAndKeepsTheirTexts) {
    SetConnectionSettings(kProxyWithLogin);
    TProxyForm proxy(nullptr);
    proxy.rbDirect()->click();

    // With a direct connection every proxy field is disabled, but the test expects their texts to
    // stay.
    for (QWidget* field : std::initializer_list<QWidget*>{proxy.edtHost(), proxy.edtPort(), proxy.cbAuth(),
                                                          proxy.edtUser(), proxy.edtPassword()}) {
        EXPECT_FALSE(field->isEnabled()) << field->objectName().toStdString();
    }
    EXPECT_EQ(proxy.edtUser()->text(), "me");
}

TEST_F(ProxyFormTest, ALoginWithoutAUserNameIsDroppedWhenShown) {
    // A user name made of spaces counts as no name, the same as an empty one.
    for (const std::string& username : {std::string("   "), std::string()}) {
        SetConnectionSettings({cmProxy, "proxy.example", 3128, username, "proxy-Secret9"});
        TProxyForm proxy(nullptr);
        EXPECT_FALSE(proxy.cbAuth()->isChecked()) << '"' << username << '"';
        EXPECT_FALSE(proxy.edtUser()->isEnabled());
        // Merely showing such a login rewrites the stored settings with an empty user and
        // password.
        EXPECT_EQ(GetConnectionSettings(), (TConnectionSettings{cmProxy, "proxy.example", 3128, "", ""}));
    }
}

TEST_F(ProxyFormTest, OKStaysOpenWhileThePortIsNoNumber) {
    SetConnectionSettings(kProxyWithLogin);
    TProxyForm proxy(nullptr);
    proxy.show();
    // Setting the text already shows the message once; the OK click below shows it a second time,
    // hence two entries.
    proxy.edtPort()->setText("x");
    proxy.btnOK()->click();
    EXPECT_TRUE(proxy.isVisible());
    EXPECT_EQ(Messages(),
              (std::vector<QString>{"Proxy port must be numerical", "Proxy port must be numerical"}));

    proxy.edtPort()->setText("8080");
    // Once the port is a number, OK accepts and closes the dialog and stores the new port.
    proxy.btnOK()->click();
    EXPECT_FALSE(proxy.isVisible());
    EXPECT_EQ(proxy.result(), QDialog::Accepted);
    EXPECT_EQ(GetConnectionSettings().ProxyPort, 8080);
}

// Presses Test connection and waits for its answer; the dialog's controls are off meanwhile.
void TestConnection(TProxyForm& proxy) {
    // Testing() turns true as soon as the click is handled, before any answer has come back.
    proxy.btnTestConnection()->click();
    EXPECT_TRUE(proxy.Testing());
    for (QWidget* control : std::initializer_list<QWidget*>{proxy.btnTestConnection(), proxy.btnOK(),
                                                            proxy.btnCancel(), proxy.gbMain()}) {
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
    // ProcessEventsUntil runs the event loop so the asynchronous request can finish; ASSERT stops
    // the helper if it never does.
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return !proxy.Testing(); }));
    // One more event pass lets the dialog re-enable its controls after Testing() has turned false.
    QApplication::processEvents();
    EXPECT_TRUE(proxy.btnTestConnection()->isEnabled());
    EXPECT_TRUE(proxy.btnOK()->isEnabled());
    EXPECT_TRUE(proxy.gbMain()->isEnabled());
}

TEST_F(ProxyFormTest, TestConnectionGoesThroughTheProxyAsTyped) {
    test::TTinyproxy tinyproxy;
    test::TCatalogueServer server;
    // Pointing SSL_CERT_FILE at the local server's certificate lets the HTTPS request to it be
    // verified.
    const test::TScopedEnv trustedCertificate("SSL_CERT_FILE", server.CertificateFile());
    // The second argument is the address the connection test fetches.
    TProxyForm proxy(nullptr, server.URL("/UploadServices.xml.enc"));
    proxy.show();
    proxy.rbUseProxy()->click();
    proxy.edtHost()->setText("127.0.0.1");
    // Nothing is stored beforehand; the proxy is only typed into the dialog, on the proxy's actual
    // port.
    proxy.edtPort()->setText(QString::number(tinyproxy.Port()));

    TestConnection(proxy);
    EXPECT_EQ(Messages(), std::vector<QString>{"The connection works."});
    // The update address is HTTPS: the proxy sees the tunnel, not the path.
    EXPECT_THAT(tinyproxy.Log(), HasSubstr("CONNECT 127.0.0.1:"));
}

TEST_F(ProxyFormTest, TestConnectionToAProxyThatRefusesFails) {
    test::TCatalogueServer server;
    // Port 1 on the loopback address is used as a proxy that refuses the connection.
    SetConnectionSettings({cmProxy, "127.0.0.1", 1, "", ""});
    TProxyForm proxy(nullptr, server.URL("/UploadServices.xml.enc"));
    proxy.show();

    TestConnection(proxy);
    ASSERT_EQ(dialogs.Asked().size(), 1u);
    EXPECT_EQ(dialogs.Asked()[0].Call, test::TDialogCall::ShowWarning);
    EXPECT_EQ(dialogs.Asked()[0].Text, "The connection failed. Please check the settings.");
}

TEST_F(ProxyFormTest, ClosingDuringATestEndsItWithoutAnAnswer) {
    test::TCatalogueServer server;
    // The "/stall" path keeps the request open, so the test is still running when the dialog is
    // closed.
    TProxyForm proxy(nullptr, server.URL("/stall"));
    proxy.show();
    proxy.btnTestConnection()->click();
    ASSERT_TRUE(proxy.Testing());

    proxy.reject();
    // Rejecting the dialog ends the test at once, before the event loop runs again.
    EXPECT_FALSE(proxy.Testing());
    EXPECT_FALSE(proxy.isVisible());
    QApplication::processEvents();
    // After events have run, the cancelled test must show neither a success box nor a failure box.
    EXPECT_TRUE(dialogs.Asked().empty());
}

} // namespace
} // namespace quillora
