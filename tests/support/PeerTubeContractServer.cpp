/*
 * Runs the PeerTube contract script through a TUploadServerProcess, started with the account's
 * user name, password and quota as command-line options. The test's own requests go through
 * THTTPWrapper, and any answer with status 300 or above becomes an exception.
 */
#include "PeerTubeContractServer.h"

#include "http/uHTTPWrapper.h"

#include <stdexcept>

namespace quillora::test {
namespace {

std::vector<std::string> ServerArguments(const TPeerTubeAccount& account) {
    // The quota goes as decimal text, so the default -1 is passed as "-1".
    return {"--user",         account.UserName, "--password",
            account.Password, "--video-quota",  std::to_string(account.VideoQuota)};
}

THTTPResponse Answer(const THTTPRequest& request) {
    THTTPWrapper session;
    THTTPResponse response = session.Exchange(request);
    if (response.Status >= 300) {
        throw std::runtime_error("the PeerTube contract server answered " + request.Method + " " +
                                 request.URL + " with " + response.StatusLine + ": " + response.Body);
    }
    return response;
}

} // namespace

TPeerTubeContractServer::TPeerTubeContractServer(const TPeerTubeAccount& account)
    : FProcess(TUploadServer::PeerTubeContract, {.ServerArguments = ServerArguments(account)}) {}

std::string TPeerTubeContractServer::VideoDetails(const std::string& id) const {
    return Answer({.Method = "GET", .URL = FProcess.URL("/api/v1/videos/" + id)}).Body;
}

void TPeerTubeContractServer::RevokeTokens() const {
    Answer({.Method = "POST", .URL = FProcess.URL("/test-only/revoke-tokens")});
}

} // namespace quillora::test
