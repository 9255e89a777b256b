/*
 * Installs the build once per suite into a temporary prefix with cmake --install and checks the
 * files it lays out. It runs the installed programs through their bin launchers, with config and
 * data folders under prefix/home, and validates the desktop entry and metainfo with external
 * tools. SetUpTestSuite keeps the install's result and a snapshot of the installed paths. SetUp
 * fails each test at once if the install failed. One test compares the paths after the programs
 * have run against that snapshot.
 */
#include "CatalogueTrust.h"
#include "TestEnvironment.h"
#include "common/uFileUtils.h"
#include "common/uVersion.h"

#include <cstdio>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// ExitCode stays -1 when the command cannot be started or does not exit normally.
struct TRun {
    int ExitCode = -1;
    std::string Output; // standard output and error
};

// A shell command line, run to its end.
TRun RunCommand(const std::string& commandLine) {
    TRun run;
    // " 2>&1" sends standard error into the same pipe, so Output holds both streams in the order
    // they were written.
    FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << commandLine;
        return run;
    }
    char buffer[4096];
    // Reads until fread returns 0, at end of output or on error.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        run.Output.append(buffer, got);
    }
    const int status = pclose(pipe);
    // A child that ends by a signal is not WIFEXITED and reports -1.
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Single quotes keep a path with blanks as one shell word, e.g. '/tmp/a b/bin/quillora'.
std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Every path below the prefix but the throw-away home of the installed programs.
std::set<std::string> InstalledPaths(const fs::path& prefix) {
    std::set<std::string> paths;
    for (auto entry = fs::recursive_directory_iterator(prefix); entry != fs::recursive_directory_iterator();
         ++entry) {
        // disable_recursion_pending keeps the walk out of home, and continue leaves home itself
        // out of the set.
        if (entry->path() == prefix / "home") {
            entry.disable_recursion_pending();
            continue;
        }
        // Stored relative to the prefix, e.g. "lib/quillora/quillora".
        paths.insert(fs::relative(entry->path(), prefix).string());
    }
    return paths;
}

// The build installed once into a temporary prefix; the installed programs run with settings and
// data folders of their own and find their files by where they are installed.
class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // These are suite-wide statics, created with new here and deleted in TearDownTestSuite.
        Prefix = new test::TTempFolder;
        Installed = new TRun(RunCommand(std::string("'") + QUILLORA_CMAKE + "' --install '" +
                                        QUILLORA_BUILD_DIR + "' --prefix " + Quoted(Prefix->Path())));
        // The snapshot is taken straight after the install, before any installed program has run.
        InstalledFiles = new std::set<std::string>(InstalledPaths(Prefix->Path()));
    }
    static void TearDownTestSuite() {
        delete InstalledFiles;
        delete Installed;
        delete Prefix;
    }
    // Every test stops at once when the install failed and shows the install's output.
    void SetUp() override { ASSERT_EQ(Installed->ExitCode, 0) << Installed->Output; }

    static fs::path Path(const std::string& relative) { return Prefix->Path() / relative; }

    // An installed program, started through its launcher.
    static TRun RunInstalled(const std::string& program, const std::string& arguments) {
        const fs::path home = Prefix->Path() / "home";
        // Unsetting QUILLORA_PROGRAM_FOLDER makes the programs find their files by where they are
        // installed. The offscreen platform lets them run without a display.
        return RunCommand("env -u QUILLORA_PROGRAM_FOLDER QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=" +
                          Quoted(home / "config") + " XDG_DATA_HOME=" + Quoted(home / "data") + " " +
                          Quoted(Path("bin/" + program)) + " " + arguments);
    }

    static test::TTempFolder* Prefix;
    static TRun* Installed;
    static std::set<std::string>* InstalledFiles; // what the install laid out
};

test::TTempFolder* InstallTest::Prefix = nullptr;
TRun* InstallTest::Installed = nullptr;
std::set<std::string>* InstallTest::InstalledFiles = nullptr;

TEST_F(InstallTest, ThePrefixHoldsTheProgramsTheirDataLaunchersAndDesktopFiles) {
    for (const char* file : {
             "lib/quillora/quillora",
             "lib/quillora/quillora-cli",
             "share/quillora/UploadServices.enc",
             "share/quillora/UploadServices.enc.sig",
             "share/quillora/Lang/English.xml",
             "share/quillora/Lang/German.xml",
             "share/quillora/Lang/Russian.xml",
             "share/quillora/Help/QuilloraHelp.html",
             "share/applications/com.ostrandel.quillora.desktop",
             "share/metainfo/com.ostrandel.quillora.metainfo.xml",
             "share/icons/hicolor/scalable/apps/quillora.svg",
             "share/man/man1/quillora.1",
             "share/man/man1/quillora-cli.1",
             "share/bash-completion/completions/quillora-cli",
         }) {
        EXPECT_TRUE(fs::is_regular_file(Path(file))) << file;
    }
    // canonical resolves links, so each bin entry must lead to the very program under
    // lib/quillora.
    for (const char* program : {"quillora", "quillora-cli"}) {
        EXPECT_EQ(fs::canonical(Path(std::string("bin/") + program)),
                  fs::canonical(Path(std::string("lib/quillora/") + program)));
    }
}

TEST_F(InstallTest, EveryPictureOfTheHelpIsBesideIt) {
    const std::string help = ReadWholeFile(Path("share/quillora/Help/QuilloraHelp.html"));
    // Captures the src value of each img tag, e.g. "shot.png", which must be a file beside the
    // help page.
    const std::regex picture(R"(<img src="([^"]+)\")");
    int pictures = 0;
    for (auto found = std::sregex_iterator(help.begin(), help.end(), picture);
         found != std::sregex_iterator(); ++found, ++pictures) {
        EXPECT_TRUE(fs::is_regular_file(Path("share/quillora/Help/" + (*found)[1].str()))) << (*found)[1];
    }
    // At least one picture, so a help page without pictures cannot pass vacuously.
    EXPECT_GT(pictures, 0);
}

TEST_F(InstallTest, TheInstalledProgramsRunAndFindTheirCatalogue) {
    const TRun desktop = RunInstalled("quillora", "--version");
    EXPECT_EQ(desktop.ExitCode, 0) << desktop.Output;
    // The output must be exactly the version line and one newline, with nothing else on either
    // stream.
    EXPECT_EQ(desktop.Output, VersionLine("quillora") + "\n");

    const TRun version = RunInstalled("quillora-cli", "--version");
    EXPECT_EQ(version.ExitCode, 0) << version.Output;
    EXPECT_EQ(version.Output, VersionLine("quillora-cli") + "\n");

    // The installed catalogue holds the real websites and no demo ones; a build without the release
    // key signs it with its test key.
    {
        // The scoped variable points TrustTestSigningKey at the same config folder that
        // RunInstalled passes on; the variable is restored at the closing brace.
        const test::TScopedEnv config("XDG_CONFIG_HOME", (Prefix->Path() / "home/config").string());
        test::TrustTestSigningKey();
    }
    const TRun websites = RunInstalled("quillora-cli", "catalogue list");
    EXPECT_EQ(websites.ExitCode, 0) << websites.Output;
    // Exact names and order, so a demo website in the installed catalogue fails here.
    EXPECT_EQ(websites.Output, "Internet Archive\nWikimedia Commons / MediaWiki\nPeerTube\nWordPress\n");
    const TRun fields = RunInstalled("quillora-cli", "websites show PeerTube");
    EXPECT_EQ(fields.ExitCode, 0) << fields.Output;
    EXPECT_THAT(fields.Output, HasSubstr("SITE"));
}

TEST_F(InstallTest, TheDesktopEntryAndTheMetainfoAreValid) {
    const TRun entry = RunCommand("desktop-file-validate " +
                                  Quoted(Path("share/applications/com.ostrandel.quillora.desktop")));
    EXPECT_EQ(entry.ExitCode, 0) << entry.Output;
    // --no-net keeps the validation from using the network.
    const TRun metainfo = RunCommand("appstreamcli validate --no-net " +
                                     Quoted(Path("share/metainfo/com.ostrandel.quillora.metainfo.xml")));
    EXPECT_EQ(metainfo.ExitCode, 0) << metainfo.Output;
    // The AppStream ID names the desktop entry that the metainfo launches.
    EXPECT_THAT(ReadWholeFile(Path("share/metainfo/com.ostrandel.quillora.metainfo.xml")),
                HasSubstr("<id>com.ostrandel.quillora</id>"));
    EXPECT_THAT(ReadWholeFile(Path("share/metainfo/com.ostrandel.quillora.metainfo.xml")),
                HasSubstr("<launchable type=\"desktop-id\">com.ostrandel.quillora.desktop</launchable>"));
}

// The prefix can be written, as /usr can by root; the installed programs keep the queue, settings and
// catalogue updates in the user's folders all the same.
TEST_F(InstallTest, TheInstalledProgramsWriteNothingBesideThemselves) {
    {
        const test::TScopedEnv config("XDG_CONFIG_HOME", (Prefix->Path() / "home/config").string());
        test::TrustTestSigningKey();
    }
    // The source folder comes from the QUILLORA_SOURCE_DIR environment variable.
    const std::string video =
        Quoted(std::string(std::getenv("QUILLORA_SOURCE_DIR")) + "/data/samples/City lights.mp4");
    // The add's own exit code is not checked; the following list shows whether the video was
    // queued.
    RunInstalled("quillora-cli", "add " + video + " --website PeerTube --title 'City lights'");
    const TRun list = RunInstalled("quillora-cli", "list");
    EXPECT_THAT(list.Output, HasSubstr("City lights"));
    EXPECT_EQ(RunInstalled("quillora-cli", "languages").ExitCode, 0);
    // The queue lands under home/data, the data folder RunInstalled sets.
    EXPECT_TRUE(fs::is_regular_file(Prefix->Path() / "home/data/Quillora/Save/Default.xml"));
    // After all these runs the prefix, home aside, must hold exactly the paths it held straight
    // after the install.
    EXPECT_EQ(InstalledPaths(Prefix->Path()), *InstalledFiles);
}

// The desktop program's usage, printed without a display and without opening the window, and the
// switches it names in its manual page.
TEST_F(InstallTest, TheDesktopProgramPrintsItsUsageWhenAsked) {
    const std::string page =
        std::regex_replace(ReadWholeFile(Path("share/man/man1/quillora.1")), std::regex(R"(\\-)"), "-");
    for (const char* asked : {"--help", "-h"}) {
        // With both display variables unset and xcb forced, opening a window would fail, so exit
        // code 0 shows the usage is printed before any display is needed.
        const TRun usage = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " +
                                      Quoted(Path("bin/quillora")) + " " + asked);
        EXPECT_EQ(usage.ExitCode, 0) << usage.Output;
        EXPECT_THAT(usage.Output, StartsWith("Usage: quillora"));
        // Group 2 captures a word that starts with one or two hyphens at line start or after a
        // blank, e.g. "--version".
        const std::regex option(R"((^|\s)(--?[a-z][a-z-]*))");
        int options = 0;
        for (auto found = std::sregex_iterator(usage.Output.begin(), usage.Output.end(), option);
             found != std::sregex_iterator(); ++found, ++options) {
            EXPECT_THAT(page, HasSubstr((*found)[2].str())) << (*found)[2];
        }
        // At least four switches, so a cut-down usage text cannot pass.
        EXPECT_GE(options, 4);
    }
}

} // namespace
} // namespace quillora
