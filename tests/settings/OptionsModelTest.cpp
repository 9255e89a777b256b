/*
 * Tests the options dialog's model. LoadOptions lays stored values over what the dialog shows,
 * keeps them within range, and also reads the connection settings. SaveOptions writes every value
 * in a fixed order and keeps the proxy password out of the file. A damaged settings file is
 * neither read nor overwritten, and LanguageIndexToSelect picks which language the list selects.
 */
#include "SettingsFixture.h"
#include "settings/uConnectionSettings.h"
#include "settings/uOptionsModel.h"
#include "settings/uSecretStore.h"
#include "settings/uSettings.h"

#include <gmock/gmock.h>
#include <optional>
#include <sstream>

namespace quillora {

// Lets gtest print a TOptions in failure messages; it sits in namespace quillora so that
// argument-dependent lookup finds it.
void PrintTo(const TOptions& options, std::ostream* out) {
    *out << "{auto " << options.AutoUpdate << ", interval " << options.UpdateInterval << ", don't show "
         << options.DontShowSelectWebsites << ", \"" << options.Language << "\", " << options.MaxUploadRate
         << " KiB/s}";
}

namespace {

using test::SettingsFixture;
using ::testing::ElementsAre;

class OptionsModelTest : public SettingsFixture {
protected:
    ~OptionsModelTest() override { SetConnectionSettings({}); }

    // The names of the settings key's values, in the file's order.
    std::vector<std::string> StoredNames() const {
        // Each line that begins with a quote is read as a value line, and the name is the text up
        // to the next quote, so "Language"="Russian" gives Language.
        std::vector<std::string> names;
        std::istringstream lines(SettingsText());
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with('"')) {
                names.push_back(line.substr(1, line.find('"', 1) - 1));
            }
        }
        return names;
    }
};

TEST_F(OptionsModelTest, StoredValuesReplaceWhatIsShownAndMissingOnesLeaveIt) {
    struct TCase {
        const char* Name;
        std::optional<int> AutoUpdate;
        std::optional<int> Interval;
        std::optional<int> SelectWebsites;
        TOptions Expected;
    };
    // As the cases show, the fields are AutoUpdate, UpdateInterval, DontShowSelectWebsites and
    // Language, in that order.
    const TOptions shown{false, 2, true, "German"};
    // SelWebsitesDialog is the inverse of DontShowSelectWebsites, so a stored 1 gives false and 0
    // gives true; the interval is kept within 0 to 3, so 5 becomes 3 and -1 becomes 0.
    const std::vector<TCase> cases = {
        {"nothing stored", {}, {}, {}, shown},
        {"every value", 1, 0, 1, {true, 0, false, "German"}},
        {"interval 5 is monthly", {}, 5, {}, {false, 3, true, "German"}},
        {"negative interval is the first", {}, -1, {}, {false, 0, true, "German"}},
        {"auto update off", 0, {}, {}, {false, 2, true, "German"}},
        {"any non-zero is on", 7, {}, 7, {true, 2, false, "German"}},
        {"select websites off", {}, {}, 0, {false, 2, true, "German"}},
    };
    for (const TCase& c : cases) {
        TRegistryKey::Delete(kSettingsKey);
        const std::pair<const char*, std::optional<int>> stored[] = {{"Auto Update", c.AutoUpdate},
                                                                     {"Auto Update Interval", c.Interval},
                                                                     {"SelWebsitesDialog", c.SelectWebsites}};
        for (const auto& [name, value] : stored) {
            if (value) {
                WriteRegInteger(kSettingsKey, name, *value);
            }
        }
        // Only values present in the file change the result; Language always stays German because
        // no case stores one.
        EXPECT_EQ(LoadOptions(shown), c.Expected) << c.Name;
    }
}

TEST_F(OptionsModelTest, TheStoredUploadSpeedLimitIsShownInKiBAndAppliedInBytes) {
    struct TCase {
        const char* Name;
        std::optional<int> Stored;
        int Shown;
        std::int64_t BytesPerSecond;
    };
    // StoredMaxUploadRate gives bytes per second at 1024 per KiB, so 500 becomes 512000. With
    // nothing stored it is 0 and the shown 7 is kept. A negative value means no limit, and
    // anything above kHighestUploadRate is held at it.
    const std::vector<TCase> cases = {
        {"nothing stored", {}, 7, 0},
        {"no limit", 0, 0, 0},
        {"500 KiB/s", 500, 500, 512'000},
        {"negative is no limit", -1, 0, 0},
        {"above the highest", kHighestUploadRate + 1, kHighestUploadRate,
         std::int64_t{kHighestUploadRate} * 1024},
    };
    TOptions shown;
    shown.MaxUploadRate = 7;
    for (const TCase& c : cases) {
        TRegistryKey::Delete(kSettingsKey);
        if (c.Stored) {
            WriteRegInteger(kSettingsKey, "MaxUploadRate", *c.Stored);
        }
        EXPECT_EQ(StoredMaxUploadRate(), c.BytesPerSecond) << c.Name;
        EXPECT_EQ(LoadOptions(shown).MaxUploadRate, c.Shown) << c.Name;
    }
}

TEST_F(OptionsModelTest, LoadingReadsTheConnectionSettings) {
    WriteRegInteger(kSettingsKey, "Inet Access", 2);
    WriteRegString(kSettingsKey, "ProxyHost", "proxy.example");
    WriteRegInteger(kSettingsKey, "ProxyPort", 3128);
    // Loading the options still fills the global connection settings from the file, even when the
    // shown options are the defaults.
    LoadOptions({});
    EXPECT_EQ(GetConnectionSettings().Mode, cmProxy);
    EXPECT_EQ(GetConnectionSettings().ProxyHost, "proxy.example");
    EXPECT_EQ(GetConnectionSettings().ProxyPort, 3128);
}

TEST_F(OptionsModelTest, SavingWritesEveryValueInItsOrder) {
    SetConnectionSettings({cmProxy, "proxy.example", 8080, "me", "proxy-Secret9"});
    // DontShowSelectWebsites false is stored as SelWebsitesDialog true, as checked below.
    SaveOptions({false, 3, false, "Russian", 2048});

    EXPECT_THAT(StoredNames(),
                ElementsAre("Inet Access", "ProxyHost", "ProxyPort", "ProxyUsername", "Auto Update",
                            "Auto Update Interval", "SelWebsitesDialog", "Language", "MaxUploadRate"));
    EXPECT_EQ(ReadRegInteger(kSettingsKey, "Inet Access"), 2);
    EXPECT_EQ(LookupPassword(kProxySecretAccount), "proxy-Secret9");
    EXPECT_EQ(SettingsText().find("proxy-Secret9"), std::string::npos);
    EXPECT_FALSE(ReadRegBool(kSettingsKey, "Auto Update"));
    EXPECT_EQ(ReadRegInteger(kSettingsKey, "Auto Update Interval"), 3);
    EXPECT_TRUE(ReadRegBool(kSettingsKey, "SelWebsitesDialog"));
    EXPECT_EQ(ReadRegString(kSettingsKey, "Language"), "Russian");
    EXPECT_EQ(ReadRegInteger(kSettingsKey, "MaxUploadRate"), 2048);
}

TEST_F(OptionsModelTest, DamagedSettingsAreNeitherLoadedNorOverwritten) {
    WriteSettingsText("not a registry export\n");
    const TOptions shown{false, 2, true, "German"};
    // Loading from a damaged file returns what is shown, unchanged, instead of throwing, and the
    // stored rate reads as no limit.
    EXPECT_EQ(LoadOptions(shown), shown);
    EXPECT_EQ(StoredMaxUploadRate(), 0);
    SaveOptions({});
    // Saving must not replace a damaged file with a fresh one, so its text stays exactly as it
    // was.
    EXPECT_EQ(SettingsText(), "not a registry export\n");
}

TEST_F(OptionsModelTest, TheLanguageInUseIsSelectedElseTheFirst) {
    struct TCase {
        std::vector<std::string> Languages;
        std::string InUse;
        int Index;
    };
    // The match ignores case. A language not in the list, or an empty name, falls back to index 0,
    // and an empty list gives -1.
    const std::vector<TCase> cases = {
        {{"English", "German", "Russian"}, "German", 1},
        {{"English", "German"}, "german", 1},
        {{"English", "German"}, "Klingon", 0},
        {{"English", "German"}, "", 0},
        {{}, "English", -1},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(LanguageIndexToSelect(c.Languages, c.InUse), c.Index) << c.InUse;
    }
}

} // namespace
} // namespace quillora
