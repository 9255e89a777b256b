/*
 * Runs the site and proxy password paths against a real gnome-keyring store. Passwords go to the
 * keyring, and the settings file keeps only the user name. A cleared password reads as empty,
 * while a forgotten website has no entry at all. The proxy's entry stays separate from a site
 * named proxy.
 */
#include "TestEnvironment.h"
#include "common/uFileUtils.h"
#include "settings/uConnectionSettings.h"
#include "settings/uRegistry.h"
#include "settings/uSecretStore.h"
#include "settings/uSettings.h"
#include "settings/uSiteAccount.h"

#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Runs inside a private session bus with gnome-keyring (run-with-keyring.sh).
namespace quillora {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class KeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Never the user's own keyring.
        ASSERT_NE(std::getenv("QUILLORA_PRIVATE_KEYRING"), nullptr) << "run through run-with-keyring.sh";
        // Starts each test with a newly installed store instead of one left behind by a previous
        // test.
        InstallSecretStore(nullptr);
    }

    test::TTempFolder config;
    // Declared after config, so the folder exists before XDG_CONFIG_HOME points the settings file
    // into it.
    test::TScopedEnv configHome{"XDG_CONFIG_HOME", config.Path().string()};
};

TEST_F(KeyringTest, SitePasswordGoesToTheKeyringAndNotToTheSettingsFile) {
    // The quotes and the non-ASCII letter check that the password reaches the keyring intact.
    SaveSiteAccount("Keyring Site", {"alice", "keyring-Pässword \"1\""});

    EXPECT_FALSE(PasswordsKeptInMemoryOnly());
    EXPECT_EQ(MakeKeyringSecretStore()->Lookup(SiteSecretAccount("Keyring Site")), "keyring-Pässword \"1\"");
    const std::string settings = ReadWholeFile(RegistryFileName());
    EXPECT_THAT(settings, HasSubstr("alice"));
    EXPECT_THAT(settings, Not(HasSubstr("keyring-P")));

    InstallSecretStore(nullptr); // a fresh store, as in the next run of the program
    // The account is found under a differently cased website name, and the password comes back
    // from the keyring through the new store.
    EXPECT_EQ(ReadSiteAccount("keyring site").Password, "keyring-Pässword \"1\"");
}

TEST_F(KeyringTest, RejectedLoginLeavesAnEmptyPassword) {
    SaveSiteAccount("Rejecting Site", {"alice", "wrong"});
    ClearSitePassword("Rejecting Site");
    // Clearing keeps an entry with an empty password, while forgetting a website, as in the next
    // test, leaves no entry at all.
    EXPECT_EQ(MakeKeyringSecretStore()->Lookup(SiteSecretAccount("Rejecting Site")), "");
    EXPECT_EQ(ReadSiteAccount("Rejecting Site").Password, "");
}

TEST_F(KeyringTest, DeletingAWebsiteClearsItsPassword) {
    SaveSiteAccount("Deleted Site", {"alice", "pw"});
    ForgetWebsite("Deleted Site");
    EXPECT_FALSE(MakeKeyringSecretStore()->Lookup(SiteSecretAccount("Deleted Site")));
}

TEST_F(KeyringTest, ProxyPasswordHasItsOwnEntry) {
    SetConnectionSettings({cmProxy, "proxy.example", 3128, "proxyuser", "proxy-pw"});
    WriteConnectionSettings();
    // A website called proxy must not overwrite the proxy's own keyring entry.
    SaveSiteAccount("proxy", {"alice", "site-called-proxy"});
    EXPECT_EQ(MakeKeyringSecretStore()->Lookup(kProxySecretAccount), "proxy-pw");
    ReadConnectionSettings();
    EXPECT_EQ(GetConnectionSettings().ProxyPassword, "proxy-pw");
    EXPECT_FALSE(PasswordsKeptInMemoryOnly());
}

} // namespace
} // namespace quillora
