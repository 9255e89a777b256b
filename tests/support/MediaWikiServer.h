#pragma once

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quillora::test {

// A wiki of Debian's MediaWiki package (/usr/share/mediawiki) installed by its own installer into a
// temporary folder: an SQLite database, the administrator "Admin" and a bot password for it with the
// grants an upload needs. Installing takes seconds, so a test program makes one and its servers copy
// the database.
class TMediaWikiInstall {
public:
    TMediaWikiInstall();

    const std::filesystem::path& Folder() const { return FFolder.Path(); }

    // The bot password's user name ("Admin@Quillora") and password.
    static const std::string BotUserName;
    static const std::string BotPassword;

private:
    TTempFolder FFolder;
};

struct TMediaWikiOptions {
    // $wgMaxUploadSize, for single and chunked uploads alike.
    std::uint64_t MaxUploadSize = 100u << 20;
};

// The installed wiki served by PHP's built-in web server on 127.0.0.1 (a free port), with a copy of
// the database, uploads enabled for WebM and Ogg video and an upload folder of its own; PHP takes
// requests of up to 6 MiB. Stopped when the object goes. Throws when PHP or MediaWiki are missing, which
// scripts/install-deps.sh installs.
class TMediaWikiServer {
public:
    TMediaWikiServer(const TMediaWikiInstall& install, const TMediaWikiOptions& options);

    // The folder of api.php, as a user types it: "http://127.0.0.1:<port>".
    const std::string& Address() const { return FAddress; }

    // The published files of the upload folder (not the stashed chunks), in name order.
    std::vector<std::filesystem::path> UploadedFiles() const;
    // The wikitext of the page `title` ("File:Name.webm"), read by MediaWiki's maintenance script.
    std::string PageText(const std::string& title) const;

    // Stops the server; afterwards nothing listens at the address.
    void Stop();

private:
    TTempFolder FFolder;
    std::unique_ptr<TChildProcess> FProcess;
    std::string FAddress;
};

} // namespace quillora::test
