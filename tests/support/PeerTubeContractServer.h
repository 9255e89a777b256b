#pragma once

#include "UploadServerProcess.h"

#include <cstdint>
#include <string>

namespace quillora::test {

// The account of the PeerTube contract server: it owns the channels "<UserName>_channel" and
// "<UserName>_films"; the channel "someone_elses_channel" belongs to another account.
struct TPeerTubeAccount {
    std::string UserName = "alice";
    std::string Password = "correct horse";
    // The account's video quota in bytes; -1: none.
    std::int64_t VideoQuota = -1;
};

// The contract server of PeerTube's REST API (tools/upload-servers/peertube-contract-server.js), written
// from PeerTube's published API reference, with uploads in chunks by @uploadx/core.
class TPeerTubeContractServer {
public:
    explicit TPeerTubeContractServer(const TPeerTubeAccount& account = {});

    // "http://127.0.0.1:<port>", what a user types as the instance's address.
    std::string Address() const { return FProcess.URL(""); }
    const TUploadServerProcess& Process() const { return FProcess; }

    // The answer of GET /api/v1/videos/{id}: the stored video's details as JSON; throws when the server
    // answers anything but 200.
    std::string VideoDetails(const std::string& id) const;
    // Makes every access token handed out so far invalid, as an expired or revoked one is (the server's
    // test-only route).
    void RevokeTokens() const;

private:
    TUploadServerProcess FProcess;
};

} // namespace quillora::test
