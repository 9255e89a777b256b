/*
 * Tests the file helpers: whole-file reads, atomic replacement of a file, listing, extension
 * stripping and ASCII text checks. The atomic-write tests inspect the folder afterwards to prove
 * that no temporary file survives a success, a failure, a killed writer or a full disk. They also
 * show that leftovers of ended processes are swept on the next write. The killing and disk-full
 * cases run in a child with a file-size limit, so the test process itself is not affected.
 */
#include "ChildLimits.h"
#include "TestEnvironment.h"
#include "common/uFileUtils.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// Returns the names of the folder's direct entries in directory order, which is unspecified, hence
// the unordered matchers.
std::vector<std::string> FolderContents(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// A file of /proc tells the size 0 and cannot be read from its end.
TEST(ReadWholeFileTest, ReadsFilesThatTellNoSizeToTheirEnd) {
    const std::string limits = ReadWholeFile("/proc/self/limits");
    EXPECT_THAT(limits, ::testing::StartsWith("Limit"));
    EXPECT_THAT(limits, ::testing::HasSubstr("Max core file size"));

    test::TTempFolder folder;
    // At 196625 bytes this is more than three 64 KiB blocks with 17 bytes over, so a read that
    // stops after one block would fail.
    const std::string large(3 * 65536 + 17, 'q');
    EXPECT_EQ(ReadWholeFile(folder.Write("large", large)), large);
    EXPECT_EQ(ReadWholeFile(folder.Write("empty", "")), "");
    EXPECT_THROW(ReadWholeFile(folder.Path() / "missing"), EFileError);
}

TEST(WriteFileAtomicallyTest, ReplacesTheFileWholeAndLeavesNothingBehind) {
    test::TTempFolder folder;
    const fs::path file = folder.Write("Default.xml", "old queue");
    // The length is given because the literal holds a zero byte: 5 + 5 + 1 + 16 = 27 characters.
    // Without it the string would stop at the zero.
    const std::string content("new\r\nqueue\0with a zero byte", 27);

    WriteFileAtomically(file, content, 0600);

    EXPECT_EQ(ReadWholeFile(file), content);
    EXPECT_THAT(FolderContents(folder.Path()), UnorderedElementsAre("Default.xml"));
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // Only the permission bits are compared, and they must be exactly the requested 0600.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(WriteFileAtomicallyTest, FailureNamesThePathAndLeavesNoTemporaryFile) {
    test::TTempFolder folder;
    fs::create_directory(folder.Path() / "Save");
    try {
        WriteFileAtomically(folder.Path() / "Save", "data"); // a folder cannot be replaced by a file
        FAIL() << "no error";
    } catch (const EFileError& error) {
        EXPECT_THAT(error.what(), HasSubstr((folder.Path() / "Save").string()));
    }
    // After the failure the folder holds only the folder that could not be replaced.
    EXPECT_THAT(FolderContents(folder.Path()), UnorderedElementsAre("Save"));

    // A file whose parent folder does not exist cannot be written either.
    EXPECT_THROW(WriteFileAtomically(folder.Path() / "missing" / "file.xml", "data"), EFileError);
}

// Whether this folder's file system has files without a name (O_TMPFILE).
bool HasUnnamedFiles(const fs::path& folder) {
    // O_TMPFILE opens an unnamed file in the folder, and open fails on file systems without
    // support for it.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

TEST(WriteFileAtomicallyTest, AWriterKilledMidwayLeavesNoTemporaryFileForLong) {
    test::TTempFolder folder;
    const fs::path file = folder.Write("Default.xml", "old queue");
    // SIGXFSZ ends the child in the middle of its write, as kill -9 would.
    const test::TChildOutcome killed = test::RunInChild({0, 4096, true}, [&] {
        // A 1 MiB write is far past the child's 4096-byte limit.
        WriteFileAtomically(file, std::string(1 << 20, 'x'));
        return std::string("written");
    });
    ASSERT_FALSE(killed.Exited) << killed.Output;
    EXPECT_EQ(killed.Signal, SIGXFSZ);
    EXPECT_EQ(ReadWholeFile(file), "old queue");
    // Only where unnamed files exist can a killed writer leave no named temporary file. Elsewhere
    // the folder is first checked after the next write.
    if (HasUnnamedFiles(folder.Path())) {
        EXPECT_THAT(FolderContents(folder.Path()), UnorderedElementsAre("Default.xml"));
    }
    // What a killed writer left is removed by the next write.
    WriteFileAtomically(file, "new queue");
    EXPECT_THAT(FolderContents(folder.Path()), UnorderedElementsAre("Default.xml"));
}

TEST(WriteFileAtomicallyTest, RemovesTheTemporaryFilesOfEndedProcessesOnly) {
    test::TTempFolder folder;
    // A child that exits at once and is reaped gives a process number that no longer runs,
    // standing for an ended writer.
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::_exit(0);
    }
    ::waitpid(ended, nullptr, 0);
    const std::string mine = ".Default.xml." + std::to_string(::getpid()) + ".aB3dE6";
    folder.Write(".Default.xml." + std::to_string(ended) + ".aB3dE6", "left by a killed writer");
    folder.Write(mine, "being written");
    folder.Write(".Default.xml.aB3dE6", "not of our pattern");
    folder.Write(".Other.xml." + std::to_string(ended) + ".aB3dE6", "another file's");

    WriteFileAtomically(folder.Path() / "Default.xml", "queue");
    // Only the ended process's file for Default.xml is removed. The live one, the one without a
    // number and the other file's are all kept.
    EXPECT_THAT(FolderContents(folder.Path()),
                UnorderedElementsAre("Default.xml", mine, ".Default.xml.aB3dE6",
                                     ".Other.xml." + std::to_string(ended) + ".aB3dE6"));
}

TEST(WriteFileAtomicallyTest, ADiskFullErrorNamesTheFileBeingSavedAndKeepsIt) {
    test::TTempFolder folder;
    const fs::path file = folder.Write("Quillora.reg", "old settings");
    // Past 4096 bytes every write fails with EFBIG, as on a full disk.
    const test::TChildOutcome outcome = test::RunInChild({0, 4096, false}, [&] {
        WriteFileAtomically(file, std::string(8192, 'x'));
        return std::string("written");
    });
    ASSERT_TRUE(outcome.Exited);
    EXPECT_EQ(outcome.Output, "exception: Cannot write \"" + file.string() + "\": File too large");
    EXPECT_EQ(ReadWholeFile(file), "old settings");
    EXPECT_THAT(FolderContents(folder.Path()), UnorderedElementsAre("Quillora.reg"));
}

TEST(WriteFileAtomicallyTest, AFileThatIsALinkIsReplacedAtTheLinksTarget) {
    test::TTempFolder folder;
    const fs::path target = folder.Write("real/Default.xml", "old queue");
    fs::create_directory(folder.Path() / "Save");
    const fs::path link = folder.Path() / "Save" / "Default.xml";
    // The link's target is relative and resolves from the Save folder to real/Default.xml.
    fs::create_symlink("../real/Default.xml", link);

    WriteFileAtomically(link, "new queue");
    // The link itself stays a link, and only its target's content changes.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadWholeFile(target), "new queue");
    EXPECT_THAT(FolderContents(folder.Path() / "Save"), UnorderedElementsAre("Default.xml"));
}

TEST(WriteFileAtomicallyTest, AFileReplacedThroughALinkIsNeverOpenedWider) {
    const struct {
        unsigned oldMode;
        unsigned requested;
        unsigned expected;
    } cases[] = {
        {0600, 0644, 0600}, // a private queue stays private
        {0640, 0644, 0640},
        {0644, 0600, 0600}, // the settings file is made private
        {0600, 0600, 0600},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh folder, so one case's target cannot affect the next.
        test::TTempFolder folder;
        const fs::path target = folder.Write("real/Default.xml", "old queue");
        ASSERT_EQ(::chmod(target.c_str(), c.oldMode), 0);
        const fs::path link = folder.Path() / "Default.xml";
        fs::create_symlink(target, link);

        WriteFileAtomically(link, "new queue", c.requested);

        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(ReadWholeFile(target), "new queue");
        struct stat status {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        // Each expected mode equals the old mode AND the requested one, e.g. 0640 & 0644 = 0640
        // and 0644 & 0600 = 0600, so permissions never widen. The 07777 mask also takes in the
        // setuid, setgid and sticky bits.
        EXPECT_EQ(status.st_mode & 07777, c.expected) << std::oct << c.oldMode << " " << c.requested;
    }
}

TEST(ReadWholeFileTest, MissingFileIsAnErrorNamingIt) {
    test::TTempFolder folder;
    try {
        ReadWholeFile(folder.Path() / "nothing.enc");
        FAIL() << "no error";
    } catch (const EFileError& error) {
        EXPECT_THAT(error.what(), HasSubstr("nothing.enc"));
    }
}

TEST(ListFilesTest, ListsFilesButNotFolders) {
    test::TTempFolder folder;
    folder.Write("English.xml", "");
    folder.Write("readme.txt", "");
    folder.Write("old/German.xml", "");
    // The file inside the subfolder old is not listed, and a folder that does not exist gives an
    // empty list rather than an error.
    EXPECT_THAT(ListFiles(folder.Path()), UnorderedElementsAre("English.xml", "readme.txt"));
    EXPECT_TRUE(ListFiles(folder.Path() / "absent").empty());
}

TEST(FileNameWithoutExtTest, RemovesEveryOccurrenceOfTheExtension) {
    // The extension is matched case-sensitively. In "clip.XML.xml" only ".xml" is removed, while
    // "Clip.XML" loses ".XML" because that is its own extension. "my.xml-notes.xml" loses both
    // ".xml" pieces to give "my-notes".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"German.xml", "German"},
        {"readme.txt", "readme"},
        {"a.xml.xml", "a"},
        {"my.xml-notes.xml", "my-notes"},
        {"Clip.XML", "Clip"},
        {"clip.XML.xml", "clip.XML"},
        {"noextension", "noextension"},
        {"/videos/holiday 2026.mp4", "/videos/holiday 2026"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(FileNameWithoutExt(name), expected) << name;
    }
}

TEST(FileNameWithoutExtTest, TheExtensionStartsAtTheLastDotOfTheFileNamePart) {
    // The extension runs from the last dot of the part after the final slash. For ".." the
    // extension is ".", and removing both of its occurrences leaves an empty result.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {".mp4", ""},                         // a name that is all extension
        {".hidden.mp4", ".hidden"},           // a leading dot is no different
        {"a.avi.b.avi", "a.b"},               // every occurrence goes
        {"clip.", "clip"},                    // the extension is the dot alone
        {"..", ""},                           // the last dot starts it
        {"my.videos/clip", "my.videos/clip"}, // a dot of the folder starts no extension
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(FileNameWithoutExt(name), expected) << name;
    }
}

TEST(BlankTest, BlanksAreTheCodesUpTo32) {
    // Trimming works from both ends, where \x01 counts as blank like tab, CR and LF, while the
    // inner space stays.
    EXPECT_EQ(TrimBlank("\t\r\n a b \x01"), "a b");
    // A vertical tab is blank too, so a text made only of blanks trims to empty.
    EXPECT_EQ(TrimBlank(" \x0B "), "");
    EXPECT_TRUE(IsBlank(" \t\r\n"));
    // An empty text counts as blank.
    EXPECT_TRUE(IsBlank(""));
    EXPECT_FALSE(IsBlank(" \xC3\xA9 ")); // bytes of UTF-8 text are never blank
}

TEST(SameTextAsciiTest, FoldsAsciiLettersOnly) {
    // Only A to Z and a to z are folded, so texts of different lengths or with differing non-ASCII
    // bytes never match.
    EXPECT_TRUE(SameTextAscii("FormBuilder", "formbuilder"));
    EXPECT_TRUE(SameTextAscii("UPLOADER", "Uploader"));
    EXPECT_FALSE(SameTextAscii("Uploader", "Uploaders"));
    EXPECT_FALSE(SameTextAscii("\xC3\x84", "\xC3\xA4")); // Ä and ä stay apart
    // Only A and Z are lowered, and the two UTF-8 bytes of Ä pass through unchanged.
    EXPECT_EQ(AsciiLower("Ab\xC3\x84Z"), "ab\xC3\x84z");
}

} // namespace
} // namespace quillora
