#include "MediaWikiServer.h"

#include "common/uFileUtils.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <thread>

namespace quillora::test {
namespace fs = std::filesystem;
namespace {

using namespace std::chrono_literals;

const std::string kInstallHint = "run scripts/install-deps.sh";
const fs::path kMediaWiki = QUILLORA_MEDIAWIKI;
const std::string kInstalledDatabase = "database";

std::string PhpProgram() {
    const fs::path php = QUILLORA_PHP;
    if (php.empty() || !fs::exists(php)) {
        throw std::runtime_error("PHP's command line is not installed: " + kInstallHint);
    }
    if (!fs::exists(kMediaWiki / "maintenance/install.php")) {
        throw std::runtime_error("MediaWiki is not installed in " + kMediaWiki.string() + ": " +
                                 kInstallHint);
    }
    return php.string();
}

// A PHP string literal of `text`.
std::string PhpString(const std::string& text) {
    std::string literal = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\') {
            literal += '\\';
        }
        literal += c;
    }
    return literal + "'";
}

// Runs a PHP script of MediaWiki with the settings file `settings`; returns what it wrote on its
// standard output (kept in `output`). Throws when it fails.
std::string RunMaintenance(const fs::path& settings, const std::vector<std::string>& arguments,
                           const fs::path& output) {
    std::vector<std::string> words{"-c", "out=$1; shift; exec \"$@\" >\"$out\"", "sh", output.string(),
                                   PhpProgram()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    TChildProcess script("/bin/sh", words, {"MW_CONFIG_FILE=" + settings.string()});
    // Generous: the installer takes seconds on an idle machine.
    const int exitCode = script.Wait(300s);
    std::string written = ReadWholeFile(output);
    if (exitCode != 0) {
        throw std::runtime_error("MediaWiki's " + arguments.front() + " failed (exit code " +
                                 std::to_string(exitCode) + "): " + written);
    }
    return written;
}

fs::path SettingsFile(const fs::path& folder) {
    return folder / "Settings.php";
}

// The installer's settings with the database moved to `folder`, uploads into `folder` and the
// options of the test.
void WriteSettings(const fs::path& installFolder, const fs::path& folder, const TMediaWikiOptions& options) {
    std::string settings = ReadWholeFile(installFolder / "LocalSettings.php");
    const std::string installedDatabase = (installFolder / kInstalledDatabase).string();
    const std::string database = (folder / kInstalledDatabase).string();
    for (auto at = settings.find(installedDatabase); at != std::string::npos;
         at = settings.find(installedDatabase, at + database.size())) {
        settings.replace(at, installedDatabase.size(), database);
    }
    settings += "\n# The test's own settings.\n"
                "$wgServer = 'http://127.0.0.1:' . ( $_SERVER['SERVER_PORT'] ?? '80' );\n"
                "$wgEnableUploads = true;\n"
                "$wgUploadDirectory = " +
                PhpString((folder / "images").string()) +
                ";\n"
                "$wgUploadPath = '/images';\n"
                "$wgFileExtensions = [ 'webm', 'ogv', 'ogg' ];\n"
                "$wgMaxUploadSize = " +
                std::to_string(options.MaxUploadSize) +
                ";\n"
                "$wgEnableBotPasswords = true;\n"
                "$wgCacheDirectory = " +
                PhpString((folder / "cache").string()) +
                ";\n"
                "$wgUseImageMagick = false;\n";
    std::ofstream(SettingsFile(folder), std::ios::binary) << settings;
}

// Waits for PHP's web server to write its address into its log; returns "http://127.0.0.1:<port>".
std::string ServerAddress(const fs::path& log) {
    static const std::regex started(R"re(Development Server \((http://127[.]0[.]0[.]1:[0-9]+)\) started)re");
    // Generous: PHP starts slowly on a busy machine.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        std::smatch address;
        const std::string written = fs::exists(log) ? ReadWholeFile(log) : std::string();
        if (std::regex_search(written, address, started)) {
            return address[1];
        }
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("PHP's web server did not start: " + written);
        }
        std::this_thread::sleep_for(50ms);
    }
}

} // namespace

const std::string TMediaWikiInstall::BotUserName = "Admin@Quillora";
// Bot passwords are 32 or more of 0-9 and a-w, as MediaWiki makes them.
const std::string TMediaWikiInstall::BotPassword = "quillora0test0bot0password000000";

TMediaWikiInstall::TMediaWikiInstall() {
    const fs::path settings = Folder() / "LocalSettings.php";
    RunMaintenance(settings,
                   {(kMediaWiki / "maintenance/install.php").string(), "--dbtype", "sqlite", "--dbpath",
                    (Folder() / kInstalledDatabase).string(), "--confpath", Folder().string(), "--server",
                    "http://127.0.0.1", "--scriptpath", "", "--lang", "en", "--pass",
                    "Admin-password-of-the-test", "Quillora test wiki", "Admin"},
                   Folder() / "install.log");
    WriteSettings(Folder(), Folder(), {});
    RunMaintenance(SettingsFile(Folder()),
                   {(kMediaWiki / "maintenance/createBotPassword.php").string(), "--appid", "Quillora",
                    "--grants", "basic,uploadfile,createeditmovepage", "Admin", BotPassword},
                   Folder() / "bot.log");
}

TMediaWikiServer::TMediaWikiServer(const TMediaWikiInstall& install, const TMediaWikiOptions& options) {
    fs::copy(install.Folder() / kInstalledDatabase, FFolder.Path() / kInstalledDatabase,
             fs::copy_options::recursive);
    fs::create_directories(FFolder.Path() / "images");
    WriteSettings(install.Folder(), FFolder.Path(), options);
    const fs::path log = FFolder.Path() / "server.log";
    // The request log goes to a file, so that the server never waits for a reader. PHP takes requests
    // of up to 6 MiB, as on wikis whose PHP limit is below the wiki's own: the chunks of 5 MiB that
    // uploads send fit, a whole file above it does not.
    FProcess = std::make_unique<TChildProcess>(
        "/bin/sh",
        std::vector<std::string>{"-c", "log=$1; shift; exec \"$@\" 2>\"$log\"", "sh", log.string(),
                                 PhpProgram(), "-d", "upload_max_filesize=6M", "-d", "post_max_size=6M", "-S",
                                 "127.0.0.1:0", "-t", kMediaWiki.string()},
        std::vector<std::string>{"MW_CONFIG_FILE=" + SettingsFile(FFolder.Path()).string()});
    FAddress = ServerAddress(log);
}

std::vector<fs::path> TMediaWikiServer::UploadedFiles() const {
    std::vector<fs::path> files;
    for (auto entry = fs::recursive_directory_iterator(FFolder.Path() / "images");
         entry != fs::recursive_directory_iterator(); ++entry) {
        // The stash and other working folders of the wiki.
        if (entry->is_directory() && entry->path().filename() == "temp") {
            entry.disable_recursion_pending();
        } else if (entry->is_regular_file()) {
            files.push_back(entry->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string TMediaWikiServer::PageText(const std::string& title) const {
    return RunMaintenance(SettingsFile(FFolder.Path()),
                          {(kMediaWiki / "maintenance/getText.php").string(), title},
                          FFolder.Path() / "page.txt");
}

void TMediaWikiServer::Stop() {
    FProcess->Stop();
}

} // namespace quillora::test
