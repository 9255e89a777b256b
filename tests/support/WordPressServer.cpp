#include "WordPressServer.h"

#include "common/uFileUtils.h"

#include <chrono>
#include <regex>
#include <stdexcept>
#include <unistd.h>

namespace quillora::test {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace {

const std::string kInstallHint = "run scripts/install-deps.sh";
// Generous: installing a database and a site takes seconds on an idle machine and far longer on a busy
// one under sanitizers.
constexpr auto kSetupTime = 300s;

// A program the build found, checked before it is run, so that a missing one is named.
std::string Program(const char* path, const std::string& name) {
    if (!fs::exists(path)) {
        throw std::runtime_error(name + " is not installed: " + kInstallHint);
    }
    return path;
}

// The program with its standard error on its standard output, where the test reads it.
TChildProcess WithErrorsOnOutput(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment = {}) {
    std::vector<std::string> words{"-c", "exec \"$0\" \"$@\" 2>&1", program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return TChildProcess("/bin/sh", words, environment);
}

void RunToEnd(TChildProcess& process, const std::string& what) {
    const int exitCode = process.Wait(kSetupTime);
    if (exitCode != 0) {
        throw std::runtime_error(what + " failed (exit code " + std::to_string(exitCode) +
                                 "); its errors are above");
    }
}

// Reads the program's lines until one matches and returns it; throws when the program ends or falls
// silent first.
std::string AwaitLine(TChildProcess& process, const std::regex& pattern, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + kSetupTime;
    std::string lines;
    try {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            std::string line = process.ReadLine(left);
            if (std::regex_search(line, pattern)) {
                return line;
            }
            lines += line + '\n';
        }
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(what + " did not start (" + error.what() + "); it wrote:\n" + lines);
    }
}

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

// MariaDB refuses to run as root unless told to, and a test run by root has no other user to run it as.
void AddUserOption(std::vector<std::string>& arguments) {
    if (RunningAsRoot()) {
        arguments.emplace_back("--user=root");
    }
}

fs::path SocketOf(const TTempFolder& folder) {
    return folder.Path() / "mysql.sock";
}

// A fresh database folder, then the server on it: only a socket in the test's folder, no network.
TChildProcess StartDatabase(const TTempFolder& folder) {
    const fs::path data = folder.Path() / "database";
    std::vector<std::string> install{"--no-defaults", "--datadir=" + data.string(),
                                     "--auth-root-authentication-method=normal", "--skip-test-db"};
    AddUserOption(install);
    TChildProcess installer(Program(QUILLORA_MARIADB_INSTALL_DB, "mariadb-install-db"), install);
    RunToEnd(installer, "mariadb-install-db");

    std::vector<std::string> server{"--no-defaults",
                                    "--datadir=" + data.string(),
                                    "--socket=" + SocketOf(folder).string(),
                                    "--pid-file=" + (folder.Path() / "mariadbd.pid").string(),
                                    "--tmpdir=" + folder.Path().string(),
                                    "--skip-networking"};
    AddUserOption(server);
    return WithErrorsOnOutput(Program(QUILLORA_MARIADBD, "mariadbd"), server);
}

std::vector<std::string> SiteEnvironment(const TTempFolder& folder) {
    return {"QUILLORA_WORDPRESS_FOLDER=" + folder.Path().string()};
}

// PHP's built-in server on a port the system picks, its errors logged to a file of the folder (its
// output pipe is read only until it has started); -q leaves out the log of every request.
TChildProcess StartWebServer(const TTempFolder& folder) {
    fs::create_directories(folder.Path() / "wp-content" / "uploads");
    const fs::path scripts = QUILLORA_WORDPRESS_SCRIPTS;
    return WithErrorsOnOutput(Program(QUILLORA_PHP, "php"),
                              {"-q", "-d", "display_errors=0", "-d", "log_errors=1", "-d",
                               "error_log=" + (folder.Path() / "php-errors.log").string(), "-S",
                               "127.0.0.1:0", "-t", QUILLORA_WORDPRESS_ROOT,
                               (scripts / "router.php").string()},
                              SiteEnvironment(folder));
}

} // namespace

TWordPressServer::TWordPressServer()
    : FDatabase(StartDatabase(FFolder)), FWebServer(StartWebServer(FFolder)) {
    if (!fs::exists(fs::path(QUILLORA_WORDPRESS_ROOT) / "wp-settings.php")) {
        throw std::runtime_error(std::string("WordPress is not installed in ") + QUILLORA_WORDPRESS_ROOT +
                                 ": " + kInstallHint);
    }
    AwaitLine(FDatabase, std::regex("ready for connections"), "mariadbd");
    TChildProcess database(Program(QUILLORA_MARIADB, "mariadb"),
                           {"--no-defaults", "--socket=" + SocketOf(FFolder).string(), "--user=root",
                            "--execute",
                            "CREATE DATABASE wordpress; "
                            "CREATE USER 'wordpress'@'localhost' IDENTIFIED BY 'wordpress'; "
                            "GRANT ALL ON wordpress.* TO 'wordpress'@'localhost';"});
    RunToEnd(database, "Creating WordPress's database");

    const std::regex started(R"re(\((http://127[.]0[.]0[.]1:[0-9]+)\) started)re");
    const std::string startLine = AwaitLine(FWebServer, started, "PHP's built-in server");
    std::smatch origin;
    std::regex_search(startLine, origin, started);
    FOrigin = origin[1];
    const std::string installed = RunSiteScript({"install"});
    if (installed != "installed") {
        throw std::runtime_error("WordPress's install failed: " + installed);
    }
}

std::string TWordPressServer::URL(const std::string& path) const {
    return FOrigin + path;
}

fs::path TWordPressServer::UploadsFolder() const {
    return FFolder.Path() / "wp-content" / "uploads";
}

TWordPressAccount TWordPressServer::AddUser(const std::string& name, const std::string& role) const {
    const std::string line = RunSiteScript({"user", name, role});
    std::smatch created;
    if (!std::regex_match(line, created, std::regex("([0-9a-f-]+) ([A-Za-z0-9]+)"))) {
        throw std::runtime_error("the user " + name + " was not made: " + line);
    }
    return {.User = name, .Password = created[2], .PasswordId = created[1]};
}

void TWordPressServer::RevokePassword(const TWordPressAccount& account) const {
    const std::string line = RunSiteScript({"revoke", account.User, account.PasswordId});
    if (line != "revoked") {
        throw std::runtime_error("the application password of " + account.User + " was not revoked: " + line);
    }
}

std::string TWordPressServer::RestGet(const std::string& route, const TWordPressAccount& account) const {
    // The credential goes to curl in a file of the test's private folder, not on its command line.
    const fs::path config =
        FFolder.Write("rest-credential", "user = \"" + account.User + ":" + account.Password + "\"\n");
    const fs::path answer = FFolder.Path() / "rest-answer.json";
    TChildProcess curl(Program(QUILLORA_CURL, "curl"),
                       {"--silent", "--show-error", "--config", config.string(), "--output", answer.string(),
                        URL("/wp-json" + route)});
    RunToEnd(curl, "GET " + route);
    return ReadWholeFile(answer);
}

std::string TWordPressServer::RunSiteScript(const std::vector<std::string>& arguments) const {
    std::vector<std::string> words{(fs::path(QUILLORA_WORDPRESS_SCRIPTS) / "site.php").string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = SiteEnvironment(FFolder);
    environment.push_back("QUILLORA_WORDPRESS_URL=" + FOrigin);
    TChildProcess script(Program(QUILLORA_PHP, "php"), words, environment);
    std::string line;
    try {
        line = script.ReadLine(kSetupTime);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("site.php " + arguments.front() + " printed nothing (" + error.what() +
                                 "); its errors are above");
    }
    RunToEnd(script, "site.php " + arguments.front());
    return line;
}

} // namespace quillora::test
