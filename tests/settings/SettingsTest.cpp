/*
 * Checks the typed settings layer over the registry file. ReadRegValue and WriteRegValue convert
 * between value kinds and their registry forms, and typed helpers wrap them. Site accounts keep
 * the user name in the file and the password in an installable secret store. The fixture gives
 * each test its own settings file and an in-memory store, and some tests swap in stores that
 * count, refuse or fail. Further tests cover logging without passwords and the conversion between
 * clock times and OLE day counts in a fixed time zone.
 */
#include "ChildLimits.h"
#include "SettingsFixture.h"
#include "diagnostics/uDebug.h"
#include "settings/uSettings.h"
#include "settings/uSiteAccount.h"

#include <climits>
#include <cmath>
#include <ctime>
#include <gmock/gmock.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace quillora {
namespace {

using test::SettingsFixture;
using test::TScopedEnv;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class SettingsTest : public SettingsFixture {};

const std::vector<TRegValueKind> kAllKinds = {rvkString, rvkInteger, rvkCurrency, rvkFloat,
                                              rvkBool,   rvkDate,    rvkTime,     rvkDateTime};

// The value each kind reads as when nothing usable is stored; the date and time kinds all share
// the empty TOleDateTime.
TRegValue ZeroOf(TRegValueKind kind) {
    switch (kind) {
    case rvkString:
        return std::string();
    case rvkInteger:
        return 0;
    case rvkCurrency:
        return TCurrency{};
    case rvkFloat:
        return 0.0;
    case rvkBool:
        return false;
    default:
        return TOleDateTime{};
    }
}

TEST_F(SettingsTest, EveryKindRoundTripsInItsRegistryForm) {
    struct Case {
        TRegValueKind kind;
        TRegValue value;
        std::string stored;
    };
    // Integers and booleans are DWORDs, with -5 in two's complement as fffffffb. Currency is eight
    // little-endian bytes of its scaled count: 125000 is 0x1E848, so it starts 48,e8,01. Floats
    // and all three date and time kinds are the eight little-endian bytes of an IEEE double, so
    // 1.5 ends f8,3f.
    const std::vector<Case> cases = {
        {rvkString, std::string("Grüße \"x\" C:\\"), "\"Grüße \\\"x\\\" C:\\\\\""},
        {rvkInteger, -5, "dword:fffffffb"},
        {rvkInteger, INT_MAX, "dword:7fffffff"},
        {rvkCurrency, TCurrency{125000}, "hex:48,e8,01,00,00,00,00,00"},
        {rvkCurrency, TCurrency{-1}, "hex:ff,ff,ff,ff,ff,ff,ff,ff"},
        {rvkFloat, 1.5, "hex:00,00,00,00,00,00,f8,3f"},
        {rvkBool, true, "dword:00000001"},
        {rvkBool, false, "dword:00000000"},
        {rvkDate, TOleDateTime{45356}, "hex:00,00,00,00,80,25,e6,40"},
        {rvkTime, TOleDateTime{0.75}, "hex:00,00,00,00,00,00,e8,3f"},
        {rvkDateTime, TOleDateTime{1.5}, "hex:00,00,00,00,00,00,f8,3f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteRegValue(kSettingsKey, "Value", c.value, c.kind);
        EXPECT_EQ(ReadRegValue(kSettingsKey, "Value", c.kind), c.value);
        EXPECT_THAT(SettingsText(), HasSubstr("\"Value\"=" + c.stored + "\n"));
    }
}

TEST_F(SettingsTest, TypedHelpersRoundTrip) {
    WriteRegString(kSettingsKey, "LastUsedWebsite", "Vidéo \"site\"\r\n");
    WriteRegInteger(kSettingsKey, "ProxyPort", 3128);
    WriteRegBool(kSettingsKey, "Auto Update", true);
    EXPECT_EQ(ReadRegString(kSettingsKey, "LastUsedWebsite"), "Vidéo \"site\"\r\n");
    EXPECT_EQ(ReadRegInteger(kSettingsKey, "ProxyPort"), 3128);
    EXPECT_TRUE(ReadRegBool(kSettingsKey, "Auto Update"));
}

TEST_F(SettingsTest, MissingFileKeyOrValueGivesTheKindsDefault) {
    const auto expectDefaults = [](const std::string& keyPath) {
        for (const TRegValueKind kind : kAllKinds) {
            EXPECT_EQ(ReadRegValue(keyPath, "Missing", kind), ZeroOf(kind)) << kind;
        }
        EXPECT_EQ(ReadRegString(keyPath, "Missing"), "");
        EXPECT_EQ(ReadRegInteger(keyPath, "Missing"), 0);
        EXPECT_FALSE(ReadRegBool(keyPath, "Missing"));
    };
    // Each stage adds one thing: first there is no file, then a file without the key, then the key
    // without the value. Reading never creates the file.
    expectDefaults(kSettingsKey); // no file
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));

    WriteRegString("Software\\Other", "x", "y");
    expectDefaults(kSettingsKey); // no key

    WriteRegString(kSettingsKey, "Present", "y");
    expectDefaults(kSettingsKey); // no value
}

TEST_F(SettingsTest, NonZeroDwordReadsAsTrue) {
    // Any non-zero DWORD counts as true, not only 1.
    TRegistryKey::OpenOrCreate(kSettingsKey).WriteDword("SelWebsitesDialog", 7);
    EXPECT_TRUE(ReadRegBool(kSettingsKey, "SelWebsitesDialog"));
}

TEST_F(SettingsTest, ValueOfAnotherRegistryTypeReadsAsTheDefault) {
    TRegistryKey key = TRegistryKey::OpenOrCreate(kSettingsKey);
    key.WriteString("Auto Update Interval", "2");
    key.WriteDword("Language", 1);
    key.WriteBinary("Last Updated", "1234");
    // A string holding a number is not converted to an integer, nor a DWORD to a string. A binary
    // value of four bytes, where dates are stored in eight, reads as the empty date.
    EXPECT_EQ(ReadRegInteger(kSettingsKey, "Auto Update Interval"), 0);
    EXPECT_EQ(ReadRegString(kSettingsKey, "Language"), "");
    EXPECT_EQ(ReadRegValue(kSettingsKey, "Last Updated", rvkDateTime), TRegValue(TOleDateTime{}));
}

TEST_F(SettingsTest, SettingsKeyAbsentGivesTheFirstStartState) {
    EXPECT_FALSE(ReadRegBool(kSettingsKey, "Auto Update")); // the due test reads absence as on itself
    EXPECT_EQ(ReadRegValue(kSettingsKey, "Last Updated", rvkDateTime), TRegValue(TOleDateTime{}));
    EXPECT_FALSE(ReadRegBool(kSettingsKey, "SelWebsitesDialog"));
    EXPECT_THAT(ReadRegStringList(kSettingsKey, "SelWebsites"), IsEmpty());
    EXPECT_EQ(ReadRegString(kSettingsKey, "Language"), "");
    EXPECT_EQ(ReadRegString(kSettingsKey, "LanguageID"), "");
    EXPECT_EQ(ReadSiteAccount("NoSuchSite"), (TSiteAccount{"", ""}));
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

TEST_F(SettingsTest, ValuesAreConvertedToTheKindWritten) {
    struct Case {
        TRegValue value;
        TRegValueKind kind;
        TRegValue expected;
    };
    // Currency counts ten-thousandths, so 2.5 becomes 25000 and 12345 reads as 1.2345. A fraction
    // turned into an integer rounds half to even, 2.5 to 2 and 3.5 to 4, and true becomes 1.
    const std::vector<Case> cases = {
        {3, rvkFloat, 3.0},
        {2.5, rvkInteger, 2}, // half to even
        {3.5, rvkInteger, 4},
        {2.5, rvkCurrency, TCurrency{25000}},
        {7, rvkCurrency, TCurrency{70000}},
        {TCurrency{12345}, rvkFloat, 1.2345},
        {true, rvkInteger, 1},
        {0.0, rvkBool, false},
        {45356.75, rvkDateTime, TOleDateTime{45356.75}},
        {TOleDateTime{2.25}, rvkFloat, 2.25},
    };
    for (const Case& c : cases) {
        WriteRegValue(kSettingsKey, "Value", c.value, c.kind);
        EXPECT_EQ(ReadRegValue(kSettingsKey, "Value", c.kind), c.expected) << c.kind;
    }
}

TEST_F(SettingsTest, ImpossibleConversionsThrowAndWriteNothing) {
    // Text and numbers do not convert into each other. 1e10 exceeds a 32-bit integer, and 1e16
    // scaled by 10000 gives 1e20, beyond a 64-bit count. Each throws before anything is written,
    // so no file appears.
    EXPECT_THROW(WriteRegValue(kSettingsKey, "Value", std::string("12"), rvkInteger), std::invalid_argument);
    EXPECT_THROW(WriteRegValue(kSettingsKey, "Value", 12, rvkString), std::invalid_argument);
    EXPECT_THROW(WriteRegValue(kSettingsKey, "Value", 1e10, rvkInteger), std::invalid_argument);
    EXPECT_THROW(WriteRegValue(kSettingsKey, "Value", 1e16, rvkCurrency), std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

TEST_F(SettingsTest, UnwritableSettingsAreAnErrorWithTheReasonButStillRead) {
    const std::filesystem::path blocker = config.Write("not-a-folder", "");
    // The configuration folder is a plain file, so creating the settings folder below it fails,
    // and the system's reason must appear in the message.
    const TScopedEnv configHomeIsAFile("XDG_CONFIG_HOME", blocker.string());
    try {
        WriteRegString(kSettingsKey, "ProxyHost", "proxy");
        FAIL() << "written";
    } catch (const EFileError& error) {
        EXPECT_THAT(error.what(), HasSubstr(blocker.string()));
        EXPECT_THAT(error.what(), HasSubstr("Not a directory"));
    }
    // Saving an account fails and leaves no password in the store. Removing a site with nothing
    // stored does not throw, and reading still gives the defaults.
    EXPECT_THROW(SaveSiteAccount("Site", {"alice", "pw"}), EFileError);
    EXPECT_FALSE(LookupPassword(SiteSecretAccount("Site")));
    EXPECT_NO_THROW(ForgetWebsite("Site")); // nothing there to delete
    EXPECT_EQ(ReadRegString(kSettingsKey, "ProxyHost"), "");
}

TEST_F(SettingsTest, AnAccountThatCannotBeSavedIsAnErrorAndFileAndKeyringKeepTheOldOne) {
    SaveSiteAccount("DemoTube", {"old-user", "old-password"});
    // A settings file over 4096 bytes, so that the child's writes of it fail as on a full disk.
    WriteRegString(kSettingsKey, "Padding", std::string(8192, 'p'));
    const std::string before = SettingsText();
    // This runs in a child process, so the size limit binds only there. The child returns the
    // error text, user name and password joined by |, and the parent checks that file and store
    // both kept the old account.
    const test::TChildOutcome outcome = test::RunInChild({0, 4096, false}, [&] {
        std::string error;
        try {
            SaveSiteAccount("DemoTube", {"new-user", "new-password"});
        } catch (const EFileError& failure) {
            error = failure.what();
        }
        const TSiteAccount account = ReadSiteAccount("DemoTube");
        return error + "|" + account.Username + "|" + account.Password;
    });
    ASSERT_TRUE(outcome.Exited);
    EXPECT_EQ(outcome.Output,
              "Cannot write \"" + SettingsFile().string() + "\": File too large|old-user|old-password");
    EXPECT_EQ(SettingsText(), before);
}

// The secret store refuses; the user name written just before goes back.
class TRefusingSecretStore : public TMemorySecretStore {
public:
    // Refuses every password, so a save fails after the user name is written.
    void Store(const std::string&, const std::string&) override { throw std::runtime_error("refused"); }
};

TEST_F(SettingsTest, APasswordThatCannotBeStoredTakesTheNewUserNameBackOut) {
    SaveSiteAccount("DemoTube", {"old-user", "old-password"});
    InstallSecretStore(std::make_unique<TRefusingSecretStore>());
    EXPECT_THROW(SaveSiteAccount("DemoTube", {"new-user", "new-password"}), std::runtime_error);
    // The failed save must put back the old user name, not leave the new one beside the old
    // password.
    EXPECT_EQ(ReadSiteAccount("DemoTube").Username, "old-user");
}

TEST_F(SettingsTest, DamagedFileIsReportedAndKept) {
    const std::string damaged = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\n";
    WriteSettingsText(damaged);
    // Reads, writes, account saves and site removal all throw rather than work around or replace
    // the damaged file.
    EXPECT_THROW(ReadRegString(kSettingsKey, "Language"), ERegistryFileDamaged);
    EXPECT_THROW(WriteRegString(kSettingsKey, "Language", "English"), ERegistryFileDamaged);
    EXPECT_THROW(SaveSiteAccount("Site", {"alice", "pw"}), ERegistryFileDamaged);
    EXPECT_THROW(ForgetWebsite("Site"), ERegistryFileDamaged);
    EXPECT_EQ(SettingsText(), damaged);
}

TEST_F(SettingsTest, StringListIsOneNamePerLine) {
    struct Case {
        std::string stored;
        std::vector<std::string> names;
    };
    // CR, LF and CRLF all separate names. A separator at the end adds no empty name, but an empty
    // line between names is kept, and an empty string is an empty list.
    const std::vector<Case> cases = {
        {"A\r\nB\r\n", {"A", "B"}},
        {"A\r\nB", {"A", "B"}},
        {"A\nB\rC\r\n", {"A", "B", "C"}},
        {"A\r\n\r\nB\r\n", {"A", "", "B"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        WriteRegString(kSettingsKey, "SelWebsites", c.stored);
        EXPECT_EQ(ReadRegStringList(kSettingsKey, "SelWebsites"), c.names) << c.stored;
    }
    WriteRegStringList(kSettingsKey, "SelWebsites", {"A", "B"});
    // Writing ends every name, the last one too, with CRLF.
    EXPECT_EQ(ReadRegString(kSettingsKey, "SelWebsites"), "A\r\nB\r\n");
}

TEST_F(SettingsTest, SitePasswordLivesInTheSecretStoreOnly) {
    SaveSiteAccount("VideoSite", {"alice", "pw-\"quoted\"-Ünïcode"});

    EXPECT_EQ(ReadSiteAccount("VideoSite").Password, "pw-\"quoted\"-Ünïcode");
    // Site names match regardless of case, both in the file and in the store account that
    // SiteSecretAccount gives.
    EXPECT_EQ(ReadSiteAccount("VIDEOSITE").Password, "pw-\"quoted\"-Ünïcode");
    EXPECT_EQ(LookupPassword(SiteSecretAccount("videosite")), "pw-\"quoted\"-Ünïcode");
    // Neither the password nor a value named Password appears in the file.
    EXPECT_THAT(SettingsText(), Not(HasSubstr("quoted")));
    EXPECT_THAT(SettingsText(), Not(HasSubstr("Password")));

    // Saving again replaces it the same way.
    SaveSiteAccount("VideoSite", {"alice", "second"});
    EXPECT_EQ(ReadSiteAccount("VideoSite").Password, "second");
    EXPECT_THAT(SettingsText(), Not(HasSubstr("second")));
}

TEST_F(SettingsTest, AnAccountSavedIsReadBack) {
    const std::vector<TSiteAccount> accounts = {
        {"alice", "pw"},
        {"Ünïcode \"name\"", "pw-\"quoted\"-Ünïcode"},
        {"bob", ""},
        {"", "without-user-name"},
    };
    // Unicode, quotes, an empty password and an empty user name must all survive a save and a
    // read, under either spelling of the site name.
    for (const TSiteAccount& account : accounts) {
        SaveSiteAccount("VideoSite", account);
        EXPECT_EQ(ReadSiteAccount("VideoSite"), account) << account.Username;
        EXPECT_EQ(ReadSiteAccount("VIDEOSITE"), account) << account.Username;
    }
}

// A secret store that counts what is asked of it.
class TCountingSecretStore : public TMemorySecretStore {
public:
    // Adds one to the caller's counter for each lookup, store or clear. The counter is held by
    // reference, so it must outlive every call made through this store.
    explicit TCountingSecretStore(int& uses) : FUses(uses) {}
    std::optional<std::string> Lookup(const std::string& account) override {
        ++FUses;
        return TMemorySecretStore::Lookup(account);
    }
    void Store(const std::string& account, const std::string& password) override {
        ++FUses;
        TMemorySecretStore::Store(account, password);
    }
    void Clear(const std::string& account) override {
        ++FUses;
        TMemorySecretStore::Clear(account);
    }

private:
    int& FUses;
};

// The openings of one file as the kernel reports them (inotify on its folder, so that a file replaced by
// a rename is still watched).
class TFileOpenings {
public:
    explicit TFileOpenings(const std::filesystem::path& file)
        : FName(file.filename().string()), FFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(FFd, 0);
        EXPECT_GE(::inotify_add_watch(FFd, file.parent_path().c_str(), IN_OPEN), 0);
    }
    ~TFileOpenings() { ::close(FFd); }
    TFileOpenings(const TFileOpenings&) = delete;
    TFileOpenings& operator=(const TFileOpenings&) = delete;

    // The openings since the last call.
    int Take() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            // The descriptor is non-blocking, so once the queue is drained, read returns -1 and
            // the loop ends with the count. A full buffer just leads to another read.
            const ssize_t length = ::read(FFd, buffer, sizeof buffer);
            if (length <= 0) {
                return count;
            }
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // The watch covers the whole folder, so only events carrying a name equal to the
                // file's are counted. Each event is followed by a name of len bytes, which the
                // step below skips.
                if (event->len > 0 && event->name == FName) {
                    ++count;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    std::string FName;
    int FFd;
};

TEST_F(SettingsTest, SavingOrReadingAnAccountOpensTheFileOnceAndAsksTheKeyringOnce) {
    SaveSiteAccount("VideoSite", {"alice", "pw"});
    int keyringUses = 0;
    // Installed after the first save, so only the calls below are counted; the watch starts only
    // now for the same reason.
    InstallSecretStore(std::make_unique<TCountingSecretStore>(keyringUses));
    TFileOpenings openings(SettingsFile());

    SaveSiteAccount("VideoSite", {"bob", "new-pw"});
    EXPECT_EQ(openings.Take(), 1) << "saving";
    // A save stores the password in one call with no lookup, a read makes one lookup, and each
    // opens the settings file once.
    EXPECT_EQ(keyringUses, 1) << "saving";

    EXPECT_EQ(ReadSiteAccount("VideoSite"), (TSiteAccount{"bob", "new-pw"}));
    EXPECT_EQ(openings.Take(), 1) << "reading";
    EXPECT_EQ(keyringUses, 2) << "reading";
}

TEST_F(SettingsTest, SettingAPasswordCreatesTheWebsitesKey) {
    // Even with an empty user name, storing a password creates the site's key.
    SaveSiteAccount("Fresh", {"", "pw"});
    EXPECT_TRUE(TRegistryKey::Open(SiteKey("Fresh")));
}

TEST_F(SettingsTest, RejectedLoginLeavesAnEmptyPasswordAndTheUsername) {
    SaveSiteAccount("VideoSite", {"alice", "wrong"});
    ClearSitePassword("VideoSite");
    EXPECT_EQ(ReadSiteAccount("VideoSite"), (TSiteAccount{"alice", ""}));
    // Clearing keeps an entry holding an empty password, unlike removing a site, which leaves no
    // entry at all.
    EXPECT_EQ(LookupPassword(SiteSecretAccount("VideoSite")), "");
}

TEST_F(SettingsTest, DeletingAWebsiteForgetsItsKeySubkeysAndPassword) {
    SaveSiteAccount("Gone", {"alice", "pw-gone"});
    WriteRegString(SiteKey("Gone"), "Category", "Music");
    WriteRegString(SiteKey("Gone") + "\\Extra", "x", "y");
    SaveSiteAccount("Kept", {"bob", "pw-kept"});

    ForgetWebsite("GONE");

    EXPECT_FALSE(TRegistryKey::Open(SiteKey("Gone")));
    EXPECT_FALSE(TRegistryKey::Open(SiteKey("Gone") + "\\Extra"));
    EXPECT_EQ(ReadSiteAccount("Gone").Password, "");
    EXPECT_FALSE(LookupPassword(SiteSecretAccount("Gone")));
    EXPECT_EQ(ReadSiteAccount("Kept"), (TSiteAccount{"bob", "pw-kept"}));
}

TEST_F(SettingsTest, WebsiteWithoutANameNeverDeletesTheSettings) {
    WriteRegString(kSettingsKey, "Language", "English");
    // An empty site name must not reach the settings key or its values.
    ForgetWebsite("");
    EXPECT_EQ(ReadRegString(kSettingsKey, "Language"), "English");
}

class PasswordRedactionTest : public SettingsTest {
protected:
    // Debug logging is on, and every line is collected. The destructor turns both off again, so
    // later tests log nothing.
    PasswordRedactionTest() {
        SetDebugMode(true);
        SetDebugSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~PasswordRedactionTest() override {
        SetDebugSink(nullptr);
        SetDebugMode(false);
    }
    std::vector<std::string> lines;
};

TEST_F(PasswordRedactionTest, PasswordsWrittenOrReadNeverReachTheLog) {
    SaveSiteAccount("Site", {"alice", "written-Secret1"});
    // This password is only ever read through ReadSiteAccount and never saved, so reading alone
    // must also make the log hide it.
    StorePassword(SiteSecretAccount("Other"), "stored-Secret2"); // as a keyring from an earlier run holds it
    ASSERT_EQ(ReadSiteAccount("Other").Password, "stored-Secret2");

    DebugLog("POST user=alice&password=written-Secret1");
    DebugLog("POST user=bob&password=stored-Secret2");

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], HasSubstr("password=********"));
    EXPECT_THAT(lines[1], HasSubstr("password=********"));
    EXPECT_THAT(lines[0] + lines[1], Not(HasSubstr("Secret")));
}

// A keyring that has stopped answering.
class TUnavailableSecretStore : public TSecretStore {
public:
    // Every call throws ESecretStoreUnavailable. Fail is marked noreturn, which lets Lookup end
    // without a return statement.
    std::optional<std::string> Lookup(const std::string&) override { Fail(); }
    void Store(const std::string&, const std::string&) override { Fail(); }
    void Clear(const std::string&) override { Fail(); }

private:
    [[noreturn]] static void Fail() { throw ESecretStoreUnavailable("The keyring cannot be used: locked"); }
};

TEST_F(SettingsTest, WithoutAKeyringPasswordsStayInMemoryAndTheUserIsToldOnce) {
    int notices = 0;
    SetPasswordsInMemoryNotice([&] { ++notices; });
    InstallSecretStore(std::make_unique<TUnavailableSecretStore>());
    // Installing the failing store does not yet switch to memory; the first failed use does. The
    // notice fires only on that switch, not on the second save.
    EXPECT_FALSE(PasswordsKeptInMemoryOnly());

    SaveSiteAccount("Site", {"alice", "kept-in-memory"});
    EXPECT_EQ(ReadSiteAccount("Site").Password, "kept-in-memory");
    SaveSiteAccount("Other", {"alice", "too"});

    EXPECT_TRUE(PasswordsKeptInMemoryOnly());
    EXPECT_EQ(notices, 1);
    // Passwords kept in memory are still never written into the file.
    EXPECT_THAT(SettingsText(), Not(HasSubstr("kept-in-memory")));
    SetPasswordsInMemoryNotice(nullptr);
}

TEST_F(SettingsTest, KeyringWithoutASessionBusFallsBackToMemory) {
    // The session bus address points at a socket that does not exist, and the keyring store is
    // expected to fall back to memory.
    const TScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (config.Path() / "no-bus").string());
    InstallSecretStore(MakeKeyringSecretStore());
    SaveSiteAccount("Site", {"alice", "no-bus-password"});
    EXPECT_EQ(ReadSiteAccount("Site").Password, "no-bus-password");
    EXPECT_TRUE(PasswordsKeptInMemoryOnly());
}

class OleDateTimeTest : public ::testing::Test {
protected:
    // The TZ member is built before this body runs, so tzset here reads the fixed zone. The
    // destructor drops the TZ override first and only then calls tzset, so later tests see the
    // previous zone.
    OleDateTimeTest() { ::tzset(); }
    ~OleDateTimeTest() override {
        timeZone.reset();
        ::tzset();
    }
    std::unique_ptr<TScopedEnv> timeZone = std::make_unique<TScopedEnv>("TZ", "Europe/Berlin");
};

std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    // -1 lets mktime work out whether summer time applies, so both cases give the wall-clock time
    // asked for.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

TEST_F(OleDateTimeTest, CountsLocalDaysSinceTheEndOf1899) {
    struct Case {
        std::chrono::system_clock::time_point when;
        double days;
    };
    // Days count local wall-clock days: 18:00 is 0.75 of a day in winter, and noon is 0.5 in
    // summer, with no shift for the summer hour. Before the epoch, 6:00 on the previous day is
    // -1.25, where a plain count backward would give -0.75.
    const std::vector<Case> cases = {
        {LocalTime(1899, 12, 30, 0, 0), 0.0},
        {LocalTime(2024, 3, 5, 18, 0), 45356.75}, // winter time
        {LocalTime(2024, 7, 1, 12, 0), 45474.5},  // summer time
        {LocalTime(1899, 12, 29, 6, 0), -1.25},   // before the epoch the fraction still counts forward
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ToOleDateTime(c.when).Days, c.days);
        EXPECT_EQ(FromOleDateTime(TOleDateTime{c.days}), c.when) << c.days;
    }
}

TEST_F(OleDateTimeTest, ValuesBeyondTheClocksReachAreRejected) {
    // NaN, infinity and day counts beyond what the clock can hold are refused; -36522 and 109574
    // are accepted and map to midnight of their days.
    for (const double days :
         {std::nan(""), HUGE_VAL, 1e300, 2958465.0 /* 9999 */, -657434.0 /* year 100 */}) {
        EXPECT_THROW(FromOleDateTime(TOleDateTime{days}), std::invalid_argument) << days;
    }
    EXPECT_EQ(FromOleDateTime(TOleDateTime{-36522}), LocalTime(1800, 1, 1, 0, 0));
    EXPECT_EQ(FromOleDateTime(TOleDateTime{109574}), LocalTime(2199, 12, 31, 0, 0));
}

TEST_F(OleDateTimeTest, KeepsMilliseconds) {
    // Flooring to whole milliseconds keeps finer parts out of the round trip, which must be exact
    // to the millisecond.
    const auto when = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    EXPECT_EQ(FromOleDateTime(ToOleDateTime(when)), when);
}

} // namespace
} // namespace quillora
