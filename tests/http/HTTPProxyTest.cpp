/*
 * Checks that a THTTPWrapper session routes requests by the connection settings in force when it
 * is created. One demo website serves the whole suite, while each test starts its own TTinyproxy
 * and installs settings for its scope with TScopedConnectionSettings. The site's /echo page
 * answers with the request's headers as lines, so EchoHeader shows a Via header naming
 * TTinyproxy::kViaName, the request target, or the proxy credentials that arrived.
 */
#include "DemoWebsiteProcess.h"
#include "HTTPTestHelpers.h"
#include "Tinyproxy.h"
#include "http/uHTTPWrapper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using test::Cut;
using test::EchoHeader;
using test::TDemoWebsiteProcess;
using test::TLines;
using test::TScopedConnectionSettings;
using test::TScopedEnv;
using test::TTinyproxy;
using testing::HasSubstr;
using testing::StartsWith;

// Proxy-mode settings for a proxy on the loopback address; tests whose proxy needs no login pass
// only the port.
TConnectionSettings ProxySettings(int port, const std::string& user = {}, const std::string& password = {}) {
    return {cmProxy, "127.0.0.1", port, user, password};
}

// Shifts six bits per character into bits and emits a byte whenever eight are buffered: for "QQ=="
// the two Q's (16 each) give bits 1040 and count 12, so count drops to 4 and (1040 >> 4) & 0xFF is
// 65, 'A'.
std::string DecodeBase64(const std::string& text) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        const auto value = alphabet.find(c);
        // Any character outside the alphabet, '=' padding included, ends decoding.
        if (value == std::string::npos) {
            break;
        }
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

class HTTPProxyTest : public testing::Test {
protected:
    // The website is started once before the suite and stopped after it, so every test shares one
    // process and port.
    static void SetUpTestSuite() { Website = std::make_unique<TDemoWebsiteProcess>(); }
    static void TearDownTestSuite() { Website.reset(); }
    static inline std::unique_ptr<TDemoWebsiteProcess> Website;
};

TEST_F(HTTPProxyTest, ProxyModeSendsEveryRequestThroughTheProxy) {
    TTinyproxy proxy;
    TScopedConnectionSettings settings(ProxySettings(proxy.Port()));
    THTTPWrapper session;
    TLines lines;
    session.Get(Website->URL("/echo"), false, lines);
    // The GET and the POST must both carry the proxy's Via header, and the proxy's log must name
    // the loopback client.
    EXPECT_THAT(EchoHeader(lines, "Via"), HasSubstr(TTinyproxy::kViaName));
    session.PostURLEncoded(Website->URL("/echo"), "a=1", lines);
    EXPECT_THAT(EchoHeader(lines, "Via"), HasSubstr(TTinyproxy::kViaName));
    EXPECT_THAT(proxy.Log(), HasSubstr("127.0.0.1"));
}

TEST_F(HTTPProxyTest, AnUploadThroughTheProxyArrivesWhole) {
    TTinyproxy proxy;
    TScopedConnectionSettings settings(ProxySettings(proxy.Port()));
    test::TTempFolder folder;
    // 1024 * 1024 = 1048576 random bytes, the size the site must report after the upload.
    const auto file = folder.Write("clip.mp4", test::RandomBytes(1024 * 1024));
    THTTPWrapper session;
    TLines lines;
    session.Get(Website->URL("/open/upload"), false, lines);
    TMultipartFormData form;
    form.AddFormField("token", Cut(lines, "name=\"token\" value=\"", "\""));
    form.AddFile("video", file.string());
    ASSERT_TRUE(session.PostMultiform(Website->URL("/open/upload"), form, lines));
    EXPECT_EQ(Cut(lines, "<span id=\"file-size\">", "</span>"), "1048576");
}

TEST_F(HTTPProxyTest, BasicAuthenticationIsSentAndItsRejectionIsAnError) {
    // The proxy demands a login; the first scope uses the right password, the second a wrong one.
    TTinyproxy proxy("alice", "s3cret");
    {
        TScopedConnectionSettings settings(ProxySettings(proxy.Port(), "alice", "s3cret"));
        THTTPWrapper session;
        TLines lines;
        session.Get(Website->URL("/echo"), false, lines);
        EXPECT_THAT(EchoHeader(lines, "Via"), HasSubstr(TTinyproxy::kViaName));
    }
    {
        TScopedConnectionSettings settings(ProxySettings(proxy.Port(), "alice", "wrong"));
        THTTPWrapper session;
        TLines lines;
        try {
            session.Get(Website->URL("/echo"), false, lines);
            FAIL() << "a rejected proxy login must throw";
        } catch (const EHTTPError& error) {
            // tinyproxy answers missing credentials with 407 and wrong ones with 401.
            EXPECT_THAT(error.Status(), testing::AnyOf(401, 407));
        }
        // The wrong-password settings are still in scope, so TestConnection also goes through the
        // rejecting proxy and must fail.
        EXPECT_FALSE(TestConnection(Website->URL("/")));
    }
}

// tinyproxy accepts only plain names, so the demo website, which mirrors requests sent to it as a proxy,
// shows what goes on the wire.
TEST_F(HTTPProxyTest, ColonsAndPercentSignsInProxyCredentialsArriveIntact) {
    // Pointing the proxy settings at the website itself lets it receive the proxy-form request
    // with both credential strings as sent.
    TScopedConnectionSettings settings(ProxySettings(Website->Port(), "user%41", "pa:ss%20word"));
    THTTPWrapper session;
    TLines lines;
    session.Get("http://videos.example/echo", false, lines);
    EXPECT_EQ(EchoHeader(lines, "Request-Target"), "http://videos.example/echo");
    const std::string credentials = EchoHeader(lines, "Proxy-Authorization");
    ASSERT_THAT(credentials, StartsWith("Basic "));
    // substr(6) skips "Basic "; the decoded value must be user, one colon and password, with no
    // percent sign decoded or encoded.
    EXPECT_EQ(DecodeBase64(credentials.substr(6)), "user%41:pa:ss%20word");
}

TEST_F(HTTPProxyTest, DirectModeIgnoresProxiesFromTheEnvironment) {
    TTinyproxy proxy;
    const std::string address = "http://127.0.0.1:" + std::to_string(proxy.Port());
    // No settings are installed here; although http_proxy and ALL_PROXY name a running proxy, the
    // target must stay "/echo" and no Via header may appear.
    TScopedEnv http("http_proxy", address);
    TScopedEnv all("ALL_PROXY", address);
    THTTPWrapper session;
    TLines lines;
    session.Get(Website->URL("/echo"), false, lines);
    EXPECT_EQ(EchoHeader(lines, "Request-Target"), "/echo");
    EXPECT_FALSE(test::HasEchoHeader(lines, "Via"));
}

TEST_F(HTTPProxyTest, ProxyModeIgnoresNoProxyFromTheEnvironment) {
    TTinyproxy proxy;
    // no_proxy lists the loopback address the website runs on, yet proxy mode must still go
    // through the proxy.
    TScopedEnv noProxy("no_proxy", "127.0.0.1,localhost");
    TScopedConnectionSettings settings(ProxySettings(proxy.Port()));
    THTTPWrapper session;
    TLines lines;
    session.Get(Website->URL("/echo"), false, lines);
    EXPECT_THAT(EchoHeader(lines, "Via"), HasSubstr(TTinyproxy::kViaName));
}

TEST_F(HTTPProxyTest, ASessionKeepsTheSettingsOfItsCreation) {
    TTinyproxy proxy;
    auto settings = std::make_unique<TScopedConnectionSettings>(ProxySettings(proxy.Port()));
    THTTPWrapper session;
    // Destroying the settings after the session exists but before its first request shows the
    // session read them at creation.
    settings.reset();
    TLines lines;
    session.Get(Website->URL("/echo"), false, lines);
    EXPECT_THAT(EchoHeader(lines, "Via"), HasSubstr(TTinyproxy::kViaName));
}

} // namespace
} // namespace quillora
