/*
 * Tests the process-wide connection settings. It covers how Inet Access and the proxy values are
 * read from and written to the settings file, that the proxy password goes to the password store
 * and not into the file, and that a damaged file raises an exception. It also checks that Get and
 * Set exchange whole copies across threads. Every test leaves the settings direct again.
 */
#include "SettingsFixture.h"
#include "diagnostics/uDebug.h"
#include "settings/uConnectionSettings.h"
#include "settings/uSettings.h"

#include <gmock/gmock.h>
#include <thread>

namespace quillora {
namespace {

using test::SettingsFixture;
using ::testing::HasSubstr;
using ::testing::Not;

class ConnectionSettingsTest : public SettingsFixture {
protected:
    // The settings are global, so each test resets them to the defaults on the way out instead of
    // leaking a proxy into the next test.
    ~ConnectionSettingsTest() override { SetConnectionSettings({}); }
};

// Compares all five fields, so a round trip that loses any one of them fails.
bool operator==(const TConnectionSettings& a, const TConnectionSettings& b) {
    return a.Mode == b.Mode && a.ProxyHost == b.ProxyHost && a.ProxyPort == b.ProxyPort &&
           a.ProxyUsername == b.ProxyUsername && a.ProxyPassword == b.ProxyPassword;
}

TEST_F(ConnectionSettingsTest, NoSettingsKeyMeansADirectConnection) {
    SetConnectionSettings({cmProxy, "old", 1, "old", "old"});
    ReadConnectionSettings();
    // The values set beforehand are replaced, not merged: with no settings key, the result is the
    // default direct connection with empty proxy fields.
    EXPECT_TRUE(GetConnectionSettings() == TConnectionSettings{});
}

TEST_F(ConnectionSettingsTest, OnlyInetAccessTwoMeansProxyAndSavingWritesOneOrTwo) {
    struct Case {
        std::optional<int> stored;
        TConnectionMode mode;
        int saved;
    };
    // Only a stored 2 reads as proxy; a missing value, 0, 1, 3 or -1 each read as direct and are
    // saved back as 1.
    const std::vector<Case> cases = {
        {std::nullopt, cmDirect, 1}, {0, cmDirect, 1}, {1, cmDirect, 1}, {2, cmProxy, 2}, {3, cmDirect, 1},
        {-1, cmDirect, 1},
    };
    for (const Case& c : cases) {
        // Deleting the key first keeps the previous case's saved value from being read as this
        // case's stored one.
        TRegistryKey::Delete(kSettingsKey);
        if (c.stored) {
            WriteRegInteger(kSettingsKey, "Inet Access", *c.stored);
        }
        ReadConnectionSettings();
        // The -99 in the message marks the case where nothing was stored.
        EXPECT_EQ(GetConnectionSettings().Mode, c.mode) << c.stored.value_or(-99);
        WriteConnectionSettings();
        EXPECT_EQ(ReadRegInteger(kSettingsKey, "Inet Access"), c.saved) << c.stored.value_or(-99);
    }
}

TEST_F(ConnectionSettingsTest, RoundTripKeepsTheProxyPasswordOutOfTheFile) {
    const TConnectionSettings proxy{cmProxy, "proxy.example", 3128, "proxyuser", "proxy-Secret9"};
    SetConnectionSettings(proxy);
    WriteConnectionSettings();
    // Clearing the in-memory copy makes the read below restore every field, including the password
    // from the store, instead of keeping them.
    SetConnectionSettings({});

    EXPECT_EQ(ReadRegString(kSettingsKey, "ProxyHost"), "proxy.example");
    EXPECT_EQ(ReadRegInteger(kSettingsKey, "ProxyPort"), 3128);
    EXPECT_EQ(ReadRegString(kSettingsKey, "ProxyUsername"), "proxyuser");
    EXPECT_EQ(LookupPassword(kProxySecretAccount), "proxy-Secret9");
    EXPECT_THAT(SettingsText(), Not(HasSubstr("proxy-Secret9")));

    ReadConnectionSettings();
    EXPECT_TRUE(GetConnectionSettings() == proxy);
}

TEST_F(ConnectionSettingsTest, ProxyPasswordReadFromTheStoreIsASecretOfTheLog) {
    StorePassword(kProxySecretAccount, "from-an-earlier-run-Secret8");
    ReadConnectionSettings();
    EXPECT_EQ(GetConnectionSettings().ProxyPassword, "from-an-earlier-run-Secret8");
    // A password that came from the store, not only one set during this run, is registered for
    // redaction in log text.
    EXPECT_EQ(RedactSecrets("proxy login from-an-earlier-run-Secret8"), "proxy login ********");
}

TEST_F(ConnectionSettingsTest, DamagedFileIsReportedToTheReader) {
    WriteSettingsText("not a registry export\n");
    EXPECT_THROW(ReadConnectionSettings(), ERegistryFileDamaged);
}

TEST_F(ConnectionSettingsTest, CopiesAreNeverHalfReplaced) {
    const TConnectionSettings first{cmProxy, std::string(200, 'a'), 1, std::string(200, 'a'), "first"};
    const TConnectionSettings second{cmDirect, std::string(300, 'b'), 2, std::string(300, 'b'), "second"};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            SetConnectionSettings(i % 2 == 0 ? first : second);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const TConnectionSettings copy = GetConnectionSettings();
        // Each copy must be one whole value; the default is also allowed because a read may come
        // before the writer's first Set.
        ASSERT_TRUE(copy == first || copy == second || copy == TConnectionSettings{});
    }
    writer.join();
}

} // namespace
} // namespace quillora
