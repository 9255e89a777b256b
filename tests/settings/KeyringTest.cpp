#include "TestEnvironment.h"
#include "common/uFileUtils.h"
#include "settings/uRegistry.h"
#include "settings/uSecretStore.h"
#include "settings/uSettings.h"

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
        InstallSecretStore(nullptr);
    }

    test::TTempFolder config;
    test::TScopedEnv configHome{"XDG_CONFIG_HOME", config.Path().string()};
};

TEST_F(KeyringTest, SitePasswordGoesToTheKeyringAndNotToTheSettingsFile) {
    WriteRegString(SiteKey("Keyring Site"), "Username", "alice");
    SetSitePassword("Keyring Site", "keyring-Pässword \"1\"");

    EXPECT_FALSE(PasswordsKeptInMemoryOnly());
    EXPECT_EQ(MakeKeyringSecretStore()->Lookup(SiteSecretAccount("Keyring Site")), "keyring-Pässword \"1\"");
    const std::string settings = ReadWholeFile(RegistryFileName());
    EXPECT_THAT(settings, HasSubstr("alice"));
    EXPECT_THAT(settings, Not(HasSubstr("keyring-P")));

    InstallSecretStore(nullptr); // a fresh store, as in the next run of the program
    EXPECT_EQ(GetSitePassword("keyring site"), "keyring-Pässword \"1\"");
}

TEST_F(KeyringTest, RejectedLoginLeavesAnEmptyPassword) {
    SetSitePassword("Rejecting Site", "wrong");
    SetSitePassword("Rejecting Site", "");
    EXPECT_EQ(MakeKeyringSecretStore()->Lookup(SiteSecretAccount("Rejecting Site")), "");
    EXPECT_EQ(GetSitePassword("Rejecting Site"), "");
}

TEST_F(KeyringTest, DeletingAWebsiteClearsItsPassword) {
    SetSitePassword("Deleted Site", "pw");
    DeleteSiteKey("Deleted Site");
    EXPECT_FALSE(MakeKeyringSecretStore()->Lookup(SiteSecretAccount("Deleted Site")));
}

TEST_F(KeyringTest, ProxyPasswordHasItsOwnEntry) {
    WriteRegString(kSettingsKey, "ProxyPassword", "proxy-pw");
    SetSitePassword("proxy", "site-called-proxy");
    EXPECT_EQ(MakeKeyringSecretStore()->Lookup(kProxySecretAccount), "proxy-pw");
    EXPECT_EQ(ReadRegString(kSettingsKey, "ProxyPassword"), "proxy-pw");
    EXPECT_FALSE(PasswordsKeptInMemoryOnly());
}

} // namespace
} // namespace quillora
