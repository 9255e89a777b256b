#pragma once

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quillora::test {

// A user of the test's WordPress and one of its application passwords.
struct TWordPressAccount {
    std::string User{};
    std::string Password{};
    std::string PasswordId{}; // the application password's uuid, which revokes it
};

// A real WordPress (Debian's package in /usr/share/wordpress) on PHP's built-in server at 127.0.0.1,
// with a MariaDB server of its own that listens only on a socket; both keep everything in a temporary
// folder (the database, wp-content and its uploads) and are installed by the constructor, which takes
// a while. Both servers stop when the object goes, and when the test process dies. Throws when a
// program is missing, which scripts/install-deps.sh installs.
class TWordPressServer {
public:
    TWordPressServer();

    // "http://127.0.0.1:<port>" followed by the path.
    std::string URL(const std::string& path) const;
    // The folder of the uploaded files (wp-content/uploads).
    std::filesystem::path UploadsFolder() const;

    // A new user with the role ("author", "subscriber", …) and an application password.
    TWordPressAccount AddUser(const std::string& name, const std::string& role) const;
    void RevokePassword(const TWordPressAccount& account) const;
    // The body of a GET of the REST API's route ("/wp/v2/media/7?context=edit") as the account.
    std::string RestGet(const std::string& route, const TWordPressAccount& account) const;

private:
    // Runs the site script of tests/support/wordpress/site.php and returns the line it prints.
    std::string RunSiteScript(const std::vector<std::string>& arguments) const;

    TTempFolder FFolder;
    TChildProcess FDatabase;
    TChildProcess FWebServer;
    std::string FOrigin;
};

} // namespace quillora::test
