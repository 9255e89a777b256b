#include "CatalogueTrust.h"
#include "TestEnvironment.h"
#include "common/uFileUtils.h"
#include "common/uVersion.h"

#include <cstdio>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

struct TRun {
    int ExitCode = -1;
    std::string Output; // standard output and error
};

// A shell command line, run to its end.
TRun RunCommand(const std::string& commandLine) {
    TRun run;
    FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << commandLine;
        return run;
    }
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        run.Output.append(buffer, got);
    }
    const int status = pclose(pipe);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// The build installed once into a temporary prefix; the installed programs run with settings and
// data folders of their own and find their files by where they are installed.
class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Prefix = new test::TTempFolder;
        Installed = new TRun(RunCommand(std::string("'") + QUILLORA_CMAKE + "' --install '" +
                                        QUILLORA_BUILD_DIR + "' --prefix " + Quoted(Prefix->Path())));
    }
    static void TearDownTestSuite() {
        delete Installed;
        delete Prefix;
    }
    void SetUp() override { ASSERT_EQ(Installed->ExitCode, 0) << Installed->Output; }

    static fs::path Path(const std::string& relative) { return Prefix->Path() / relative; }

    // An installed program, started through its launcher.
    static TRun RunInstalled(const std::string& program, const std::string& arguments) {
        const fs::path home = Prefix->Path() / "home";
        return RunCommand("env -u QUILLORA_PROGRAM_FOLDER QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=" +
                          Quoted(home / "config") + " XDG_DATA_HOME=" + Quoted(home / "data") + " " +
                          Quoted(Path("bin/" + program)) + " " + arguments);
    }

    static test::TTempFolder* Prefix;
    static TRun* Installed;
};

test::TTempFolder* InstallTest::Prefix = nullptr;
TRun* InstallTest::Installed = nullptr;

TEST_F(InstallTest, ThePrefixHoldsTheProgramFolderLaunchersAndDesktopFiles) {
    for (const char* file : {
             "lib/quillora/quillora",
             "lib/quillora/quillora-cli",
             "lib/quillora/UploadServices.enc",
             "lib/quillora/UploadServices.enc.sig",
             "lib/quillora/Lang/English.xml",
             "lib/quillora/Lang/German.xml",
             "lib/quillora/Lang/Russian.xml",
             "lib/quillora/Help/QuilloraHelp.html",
             "share/applications/quillora.desktop",
             "share/metainfo/com.ostrandel.Quillora.metainfo.xml",
             "share/icons/hicolor/scalable/apps/quillora.svg",
         }) {
        EXPECT_TRUE(fs::is_regular_file(Path(file))) << file;
    }
    for (const char* program : {"quillora", "quillora-cli"}) {
        EXPECT_EQ(fs::canonical(Path(std::string("bin/") + program)),
                  fs::canonical(Path(std::string("lib/quillora/") + program)));
    }
}

TEST_F(InstallTest, EveryPictureOfTheHelpIsBesideIt) {
    const std::string help = ReadWholeFile(Path("lib/quillora/Help/QuilloraHelp.html"));
    const std::regex picture(R"(<img src="([^"]+)\")");
    int pictures = 0;
    for (auto found = std::sregex_iterator(help.begin(), help.end(), picture);
         found != std::sregex_iterator(); ++found, ++pictures) {
        EXPECT_TRUE(fs::is_regular_file(Path("lib/quillora/Help/" + (*found)[1].str()))) << (*found)[1];
    }
    EXPECT_GT(pictures, 0);
}

TEST_F(InstallTest, TheInstalledProgramsRunAndFindTheirCatalogue) {
    const TRun desktop = RunInstalled("quillora", "--version");
    EXPECT_EQ(desktop.ExitCode, 0) << desktop.Output;
    EXPECT_EQ(desktop.Output, "quillora " + GetFileVersionText() + "\n");

    const TRun version = RunInstalled("quillora-cli", "--version");
    EXPECT_EQ(version.ExitCode, 0) << version.Output;
    EXPECT_THAT(version.Output, StartsWith("quillora-cli "));

    // The installed catalogue holds the real websites and no demo ones; a build without the release
    // key signs it with its test key.
    {
        const test::TScopedEnv config("XDG_CONFIG_HOME", (Prefix->Path() / "home/config").string());
        test::TrustTestSigningKey();
    }
    const TRun websites = RunInstalled("quillora-cli", "catalogue list");
    EXPECT_EQ(websites.ExitCode, 0) << websites.Output;
    EXPECT_EQ(websites.Output, "Internet Archive\nWikimedia Commons / MediaWiki\nPeerTube\nWordPress\n");
    const TRun fields = RunInstalled("quillora-cli", "websites show PeerTube");
    EXPECT_EQ(fields.ExitCode, 0) << fields.Output;
    EXPECT_THAT(fields.Output, HasSubstr("SITE"));
}

TEST_F(InstallTest, TheDesktopEntryAndTheMetainfoAreValid) {
    const TRun entry =
        RunCommand("desktop-file-validate " + Quoted(Path("share/applications/quillora.desktop")));
    EXPECT_EQ(entry.ExitCode, 0) << entry.Output;
    const TRun metainfo = RunCommand("appstreamcli validate --no-net " +
                                     Quoted(Path("share/metainfo/com.ostrandel.Quillora.metainfo.xml")));
    EXPECT_EQ(metainfo.ExitCode, 0) << metainfo.Output;
}

} // namespace
} // namespace quillora
