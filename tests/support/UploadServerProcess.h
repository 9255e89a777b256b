#pragma once

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillora::test {

// The upload servers of tools/upload-servers.
enum class TUploadServer {
    Tus,              // @tus/server with its FileStore, uploads at "/files/"
    Uploadx,          // @uploadx/core in PeerTube's shape, "/api/v1/videos/upload-resumable"
    Misbehaving,      // routes that each break a protocol in one way (see misbehaving-server.js)
    PeerTubeContract, // a contract server of PeerTube's REST API, uploads in chunks by @uploadx/core
    // A contract server of the Internet Archive's S3-like API (internet-archive-contract-server.js).
    InternetArchiveContract,
};

// One request as the server logged it.
struct TUploadServerRequest {
    std::string Method;
    // The request's Upload-Offset (tus), or the first byte of its Content-Range (a resumable PUT).
    std::optional<std::uint64_t> Offset;
    // Body bytes the server received.
    std::uint64_t Bytes = 0;
    int Status = 0;
};

struct TUploadServerOptions {
    // When set, every request must carry "Authorization: Bearer <Token>".
    std::string Token{};
    // When both are set, the server speaks HTTPS with this certificate and key (PEM files).
    std::filesystem::path CertificateFile{};
    std::filesystem::path KeyFile{};
    // Options of the server's own (see its script), such as "--account", "key:secret".
    std::vector<std::string> ServerArguments{};
};

// One of the upload servers run by node on 127.0.0.1, with a storage folder and a request log of its
// own; stopped (SIGTERM, then SIGKILL) when the object goes. Throws when node or the servers' npm
// packages are missing, which scripts/install-deps.sh installs.
class TUploadServerProcess {
public:
    explicit TUploadServerProcess(TUploadServer server, const TUploadServerOptions& options = {});

    int Port() const { return FPort; }
    // "http://127.0.0.1:<port>" (https with a certificate) followed by the path.
    std::string URL(const std::string& path) const;

    // The folder where the server stores what it was sent.
    std::filesystem::path Storage() const;
    // The uploaded files in the storage folder (finished or not), in name order.
    std::vector<std::filesystem::path> StoredFiles() const;
    // Every request answered so far, in order.
    std::vector<TUploadServerRequest> Requests() const;
    // The body bytes received by the requests that carry upload data (PATCH and PUT).
    std::uint64_t UploadedBytes() const;

    // Stops the server; true when it ended cleanly.
    bool Stop();

private:
    TTempFolder FFolder;
    TChildProcess FProcess;
    std::string FOrigin;
    int FPort = 0;
};

} // namespace quillora::test
