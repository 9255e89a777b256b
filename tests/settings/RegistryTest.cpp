/*
 * Checks the registry emulation that keeps settings as a text file in the form of a Windows
 * registry export. TRegistryKey::OpenOrCreate, Open and Delete take backslash paths below
 * HKEY_CURRENT_USER, and a key writes and reads string, DWORD and binary values. Each call goes to
 * the file itself, so tests edit the file by hand between calls and expect the next call to see
 * the edit. The tests also pin down letter case, escaping, damaged files, permissions, links and
 * concurrent writers, all in the fixture's private XDG_CONFIG_HOME.
 */
#include "SettingsFixture.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <thread>

namespace quillora {
namespace {

using test::SettingsFixture;
using test::TScopedEnv;
using ::testing::HasSubstr;

class RegistryTest : public SettingsFixture {};

// The mask 07777 keeps the permission bits, with setuid, setgid and sticky, and drops the
// file-type bits of st_mode. A failed stat is reported against the path.
unsigned ModeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST_F(RegistryTest, WritesTheTextFormOfARegistryExport) {
    TRegistryKey key = TRegistryKey::OpenOrCreate("Software\\Ostrandel\\Quillora");
    key.WriteDword("Inet Access", 10);
    key.WriteString("ProxyHost", "proxy.example");
    key.WriteBinary("Last Updated", std::string("\x01\x02\x00\xff", 4));
    TRegistryKey::OpenOrCreate("Software\\Ostrandel\\Quillora\\Site").WriteString("", "default");

    // Every ancestor key gets its own section even without values. The empty value name is written
    // as @, a DWORD as eight lowercase hex digits (10 gives 0000000a), and binary data as
    // comma-separated byte pairs.
    EXPECT_EQ(SettingsText(), "Windows Registry Editor Version 5.00\n"
                              "\n[HKEY_CURRENT_USER\\Software]\n"
                              "\n[HKEY_CURRENT_USER\\Software\\Ostrandel]\n"
                              "\n[HKEY_CURRENT_USER\\Software\\Ostrandel\\Quillora]\n"
                              "\"Inet Access\"=dword:0000000a\n"
                              "\"ProxyHost\"=\"proxy.example\"\n"
                              "\"Last Updated\"=hex:01,02,00,ff\n"
                              "\n[HKEY_CURRENT_USER\\Software\\Ostrandel\\Quillora\\Site]\n"
                              "@=\"default\"\n");
}

TEST_F(RegistryTest, ReadsEveryTypeBackAndOnlyAsItsOwnType) {
    TRegistryKey written = TRegistryKey::OpenOrCreate("Software\\A");
    written.WriteString("text", "hello");
    written.WriteDword("number", 0xFFFFFFFE);
    written.WriteBinary("bytes", std::string("\x00\x01\x02\x03\x04\x05\x06\x07", 8));

    const auto key = TRegistryKey::Open("Software\\A");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadString("text"), "hello");
    EXPECT_EQ(key->ReadDword("number"), 0xFFFFFFFEu);
    EXPECT_EQ(key->ReadBinary("bytes"), std::string("\x00\x01\x02\x03\x04\x05\x06\x07", 8));
    // Reading a value as another type gives no result instead of converting it, while ValueExists
    // is true whatever the type.
    EXPECT_FALSE(key->ReadDword("text"));
    EXPECT_FALSE(key->ReadString("number"));
    EXPECT_FALSE(key->ReadString("bytes"));
    EXPECT_TRUE(key->ValueExists("bytes"));
    EXPECT_FALSE(key->ValueExists("missing"));
    EXPECT_FALSE(key->ReadString("missing"));
}

TEST_F(RegistryTest, KeyAndValueNamesIgnoreLetterCase) {
    TRegistryKey::OpenOrCreate("Software\\Ostrandel\\Quillora\\YouTube").WriteString("Username", "me");
    // The second call finds the key and value of the first by letter case alone. It replaces the
    // data and keeps the spelling they were first created with.
    TRegistryKey::OpenOrCreate("SOFTWARE\\ostrandel\\QUILLORA\\youtube").WriteString("USERNAME", "you");

    const auto key = TRegistryKey::Open("software\\OSTRANDEL\\quillora\\YOUTUBE");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadString("username"), "you");
    // One key and one value, in the letter case they were created with.
    EXPECT_THAT(SettingsText(), HasSubstr("[HKEY_CURRENT_USER\\Software\\Ostrandel\\Quillora\\YouTube]\n"
                                          "\"Username\"=\"you\"\n"));
    // The second call's spelling must not appear anywhere in the file.
    EXPECT_EQ(SettingsText().find("youtube"), std::string::npos);
}

TEST_F(RegistryTest, OpeningWithoutCreatingLeavesNoTrace) {
    // Open creates neither the file nor the key, while OpenOrCreate below also creates every
    // parent key.
    EXPECT_FALSE(TRegistryKey::Open("Software\\Ostrandel\\Quillora"));
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));

    TRegistryKey::OpenOrCreate("Software\\Ostrandel");
    EXPECT_TRUE(TRegistryKey::Open("Software"));
    EXPECT_FALSE(TRegistryKey::Open("Software\\Ostrandel\\Quillora"));
}

TEST_F(RegistryTest, InvalidKeyPathsOpenNothing) {
    // Refused are an empty path, leading or trailing separators, an empty component between two
    // backslashes, and a line break inside a name. Open gives nothing, and OpenOrCreate throws.
    for (const std::string path :
         {"", "\\Software", "Software\\", "Software\\\\Ostrandel", "Software\\Line\nBreak"}) {
        EXPECT_FALSE(TRegistryKey::Open(path)) << path;
        EXPECT_THROW(TRegistryKey::OpenOrCreate(path), std::invalid_argument) << path;
    }
}

TEST_F(RegistryTest, DeletingAKeyRemovesItsSubkeysButNotItsNeighbours) {
    TRegistryKey::OpenOrCreate("Software\\Q\\Site\\Sub\\Deeper").WriteString("a", "1");
    TRegistryKey::OpenOrCreate("Software\\Q\\Site").WriteString("b", "2");
    TRegistryKey::OpenOrCreate("Software\\Q\\Site2").WriteString("c", "3");
    TRegistryKey::OpenOrCreate("Software\\Q\\Site 2").WriteString("d", "4");

    // The path differs in case from the created keys. Deletion matches whole path components, so
    // Site2 and Site 2, which share the prefix text, survive.
    TRegistryKey::Delete("software\\q\\SITE");

    EXPECT_FALSE(TRegistryKey::Open("Software\\Q\\Site"));
    EXPECT_FALSE(TRegistryKey::Open("Software\\Q\\Site\\Sub"));
    EXPECT_FALSE(TRegistryKey::Open("Software\\Q\\Site\\Sub\\Deeper"));
    EXPECT_EQ(TRegistryKey::Open("Software\\Q\\Site2")->ReadString("c"), "3");
    EXPECT_EQ(TRegistryKey::Open("Software\\Q\\Site 2")->ReadString("d"), "4");
    EXPECT_NO_THROW(TRegistryKey::Delete("Software\\Q\\Site"));
}

TEST_F(RegistryTest, SeesChangesMadeAfterAnEarlierRead) {
    TRegistryKey::OpenOrCreate("Software\\Q").WriteString("v", "old");
    ASSERT_EQ(TRegistryKey::Open("Software\\Q")->ReadString("v"), "old");
    // The file is replaced behind the program's back, and the next Open must see the change, so
    // nothing read earlier may be cached.
    WriteSettingsText(
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Q]\n\"v\"=\"new\"\n");
    EXPECT_EQ(TRegistryKey::Open("Software\\Q")->ReadString("v"), "new");
}

TEST_F(RegistryTest, FileIsPrivateToTheUser) {
    TRegistryKey::OpenOrCreate("Software\\Q").WriteString("v", "1");
    EXPECT_EQ(ModeOf(SettingsFile()), 0600u);
    EXPECT_EQ(ModeOf(SettingsFile().parent_path()), 0700u);

    ::chmod(SettingsFile().c_str(), 0644);
    // A file whose mode was widened goes back to 0600 on the next write.
    TRegistryKey::OpenOrCreate("Software\\Q").WriteString("v", "2");
    EXPECT_EQ(ModeOf(SettingsFile()), 0600u);
}

TEST_F(RegistryTest, ALinkPlantedAtTheLockFileIsNotFollowed) {
    TRegistryKey::OpenOrCreate("Software\\Q").WriteString("v", "1");
    const std::filesystem::path lock = SettingsFile().string() + ".lock";
    const std::filesystem::path victim = config.Path() / "victim";
    // The lock file left by the first write is replaced by a link to a path that does not exist
    // yet. The write must fail naming the lock, create nothing at the link's target and leave the
    // value as it was.
    std::filesystem::remove(lock);
    std::filesystem::create_symlink(victim, lock);
    try {
        TRegistryKey::OpenOrCreate("Software\\Q").WriteString("v", "2");
        FAIL() << "written";
    } catch (const EFileError& error) {
        EXPECT_THAT(error.what(), HasSubstr(lock.string()));
    }
    EXPECT_FALSE(std::filesystem::exists(victim));
    EXPECT_EQ(TRegistryKey::Open("Software\\Q")->ReadString("v"), "1");
}

TEST_F(RegistryTest, ASettingsFileThatIsALinkIsWrittenAtItsTarget) {
    const std::filesystem::path target = config.Write("elsewhere/Quillora.reg", "");
    std::filesystem::create_directories(SettingsFile().parent_path());
    std::filesystem::create_symlink(target, SettingsFile());
    // The link itself stays in place, and the content lands in the file it points to.
    TRegistryKey::OpenOrCreate("Software\\Q").WriteString("v", "1");
    EXPECT_TRUE(std::filesystem::is_symlink(SettingsFile()));
    EXPECT_THAT(ReadWholeFile(target), HasSubstr("\"v\"=\"1\""));
}

TEST_F(RegistryTest, FileLiesInTheConfigurationFolder) {
    const test::TTempFolder home;
    const TScopedEnv homeVariable("HOME", home.Path().string());
    struct Case {
        std::string configHome;
        std::filesystem::path expected;
    };
    // XDG_CONFIG_HOME counts only when it is absolute. When it is empty or relative, the file goes
    // under .config in HOME, which points at a temporary folder.
    const std::vector<Case> cases = {
        {"/somewhere/config", "/somewhere/config/Ostrandel/Quillora.reg"},
        {"", home.Path() / ".config/Ostrandel/Quillora.reg"},
        {"relative/config", home.Path() / ".config/Ostrandel/Quillora.reg"}, // only absolute paths count
    };
    for (const Case& c : cases) {
        // Scoped to one iteration, so each case sets the variable afresh.
        const TScopedEnv configVariable("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(RegistryFileName(), c.expected) << c.configHome;
    }
}

TEST_F(RegistryTest, TextsKeepEveryByteThroughTheFile) {
    const std::vector<std::string> texts = {
        "say \"hi\"",
        "C:\\path\\",
        "\\\"",
        "line1\r\nline2\n",
        "Grüße, привет, 日本",
        "[not a key]\n\"x\"=\"y\"",
        "; not a comment",
        "",
    };
    TRegistryKey key = TRegistryKey::OpenOrCreate("Software\\Q");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Each name is the text plus = and its index, which keeps the names apart and gives the
        // empty text the name =7.
        key.WriteString(texts[i] + "=" + std::to_string(i), texts[i]);
    }
    // Inside quotes a double quote becomes \" and a backslash \\, in names as in data. Line
    // breaks, brackets and semicolons inside a string stay in it and are not read as new lines,
    // keys or comments.
    EXPECT_THAT(SettingsText(), HasSubstr("\"say \\\"hi\\\"=0\"=\"say \\\"hi\\\"\"\n"));
    EXPECT_THAT(SettingsText(), HasSubstr("\"C:\\\\path\\\\=1\"=\"C:\\\\path\\\\\"\n"));

    const auto reread = TRegistryKey::Open("Software\\Q");
    ASSERT_TRUE(reread);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(reread->ReadString(texts[i] + "=" + std::to_string(i)), texts[i]);
    }
}

TEST_F(RegistryTest, ReadsHandWrittenExportsAndKeepsWhatItDoesNotUse) {
    // This export starts with a UTF-8 byte order mark and uses CRLF line ends. It also has a
    // comment, blanks after the key and around =, a hex value continued after a trailing
    // backslash, an upper-case DWORD and a value type the code does not read.
    WriteSettingsText("\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
                      "\r\n"
                      "; written by hand\r\n"
                      "[HKEY_CURRENT_USER\\Software\\Q]  \r\n"
                      "\"Bytes\" = hex:01,02,\\\r\n"
                      "  03,04\r\n"
                      "\"Expand\"=hex(2):25,00,00,00\r\n"
                      "\"Number\"=DWORD:1F\r\n");
    const auto key = TRegistryKey::Open("Software\\Q");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadBinary("Bytes"), "\x01\x02\x03\x04");
    EXPECT_EQ(key->ReadDword("Number"), 0x1Fu);
    EXPECT_TRUE(key->ValueExists("Expand"));

    TRegistryKey::OpenOrCreate("Software\\Q").WriteString("New", "x");
    // After a write, the hex(2) value the code does not read is kept byte for byte, rewritten with
    // a plain newline at its end.
    EXPECT_THAT(SettingsText(), HasSubstr("\"Expand\"=hex(2):25,00,00,00\n"));
    EXPECT_EQ(TRegistryKey::Open("Software\\Q")->ReadBinary("Bytes"), "\x01\x02\x03\x04");
}

TEST_F(RegistryTest, EmptyFileHoldsNoKeys) {
    // An empty file, without even the header line, counts as a file with no keys, and writing to
    // it works.
    WriteSettingsText("");
    EXPECT_FALSE(TRegistryKey::Open("Software"));
    TRegistryKey::OpenOrCreate("Software\\Q").WriteDword("v", 1);
    EXPECT_EQ(TRegistryKey::Open("Software\\Q")->ReadDword("v"), 1u);
}

TEST_F(RegistryTest, DamagedFileIsReportedWithItsLineAndNeverOverwritten) {
    const std::string header = "Windows Registry Editor Version 5.00\n\n";
    struct Case {
        std::string text;
        int line;
    };
    const std::vector<Case> cases = {
        {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Q]\n", 1},
        {header + "\"v\"=\"value before any key\"\n", 3},
        {header + "[HKEY_CURRENT_USER\\Software\\Q\n", 3},
        {header + "[HKEY_LOCAL_MACHINE\\Software\\Q]\n", 3},
        {header + "[HKEY_CURRENT_USER\\Software\\\\Q]\n", 3},
        {header + "[HKEY_CURRENT_USER\\Software\\Q]\n\"v\"=dword:xyz\n", 4},
        {header + "[HKEY_CURRENT_USER\\Software\\Q]\n\"v\"=dword:123456789\n", 4},
        {header + "[HKEY_CURRENT_USER\\Software\\Q]\n\"v\"=hex:1,02\n", 4},
        {header + "[HKEY_CURRENT_USER\\Software\\Q]\n\"v\"=\"a\\qb\"\n", 4},
        {header + "[HKEY_CURRENT_USER\\Software\\Q]\n\"a\"=\"1\"\n\"v\"=\"no end\n\n\n", 5},
        {header + "[HKEY_CURRENT_USER\\Software\\Q]\n\"a\"=\"multi\nline\"\n\"v\" \"1\"\n", 6},
        {header + "[HKEY_CURRENT_USER\\Software\\Q]\n\"v\"=\"1\" trailing\n", 4},
        {header + "[HKEY_CURRENT_USER\\Software\\Q]\nv=1\n", 4},
        {header + "[HKEY_CURRENT_USER\\Software\\Q]\n\"v\"=-\n", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteSettingsText(c.text);
        try {
            TRegistryKey::Open("Software\\Q");
            ADD_FAILURE() << "no error";
        } catch (const ERegistryFileDamaged& error) {
            // The message must quote the file name, give the line number and say the file is left
            // alone.
            EXPECT_THAT(error.what(), HasSubstr("\"" + SettingsFile().string() + "\""));
            EXPECT_THAT(error.what(), HasSubstr("line " + std::to_string(c.line) + ":"));
            EXPECT_THAT(error.what(), HasSubstr("left as it is"));
        }
        // Every entry point that would write must refuse as well, and the file text must stay
        // unchanged byte for byte.
        EXPECT_THROW(TRegistryKey::OpenOrCreate("Software\\Other"), ERegistryFileDamaged);
        EXPECT_THROW(TRegistryKey::Delete("Software\\Q"), ERegistryFileDamaged);
        EXPECT_EQ(SettingsText(), c.text);
    }
}

TEST_F(RegistryTest, WriteIntoAKeyOpenedBeforeTheFileWasDamagedLeavesTheFileAlone) {
    TRegistryKey key = TRegistryKey::OpenOrCreate("Software\\Q");
    const std::string damaged = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Q\n";
    WriteSettingsText(damaged);
    // A key object holds no copy of the file. The write reads the file again, finds it damaged and
    // refuses.
    EXPECT_THROW(key.WriteString("v", "1"), ERegistryFileDamaged);
    EXPECT_EQ(SettingsText(), damaged);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    constexpr int kValuesPerThread = 40;
    const auto writer = [](const std::string& prefix) {
        for (int i = 0; i < kValuesPerThread; ++i) {
            TRegistryKey::OpenOrCreate("Software\\Q")
                .WriteDword(prefix + std::to_string(i), static_cast<std::uint32_t>(i));
        }
    };
    // Two threads each write 40 values to one key. If one write's reading and rewriting of the
    // file interleaved with the other's, values of one thread would be missing below.
    std::thread first(writer, "first");
    std::thread second(writer, "second");
    first.join();
    second.join();

    const auto key = TRegistryKey::Open("Software\\Q");
    ASSERT_TRUE(key);
    for (int i = 0; i < kValuesPerThread; ++i) {
        EXPECT_EQ(key->ReadDword("first" + std::to_string(i)), static_cast<std::uint32_t>(i));
        EXPECT_EQ(key->ReadDword("second" + std::to_string(i)), static_cast<std::uint32_t>(i));
    }
}

} // namespace
} // namespace quillora
