/*
 * Starts one of the node upload-server scripts as a child process and reads back what it did. The
 * constructor checks for node and the script's npm package, builds the command line around a
 * private temporary folder, and launches node with NODE_PATH pointing at the packages. It then
 * waits for the script's first output line, which announces its origin. After that, the storage
 * folder and the request log in that same folder are the state the readers share with the server:
 * StoredFiles lists the folder, Requests parses the log line by line and UploadedBytes sums it.
 */
#include "UploadServerProcess.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace quillora::test {
namespace fs = std::filesystem;
namespace {

const std::string kInstallHint = "run scripts/install-deps.sh";
const std::regex kReadyLine(R"re(^listening on (https?://127[.]0[.]0[.]1:([0-9]+))$)re");

struct TServerScript {
    const char* File;
    const char* Package; // the npm package it runs, or empty
};

TServerScript ScriptOf(TUploadServer server) {
    switch (server) {
    case TUploadServer::Tus:
        return {"tus-server.js", "@tus/server"};
    case TUploadServer::Uploadx:
        return {"uploadx-server.js", "@uploadx/core"};
    case TUploadServer::Misbehaving:
        return {"misbehaving-server.js", ""};
    case TUploadServer::PeerTubeContract:
        return {"peertube-contract-server.js", "@uploadx/core"};
    case TUploadServer::InternetArchiveContract:
        return {"internet-archive-contract-server.js", ""};
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    throw std::invalid_argument("unknown upload server");
}

fs::path StorageFolder(const TTempFolder& folder) {
    return folder.Path() / "storage";
}

fs::path LogFile(const TTempFolder& folder) {
    return folder.Path() / "requests.log";
}

// Checks that node and the npm packages are there, so that a missing one is named instead of showing
// up as a server that never got ready.
std::string NodeProgram(TServerScript script) {
    const fs::path node = QUILLORA_NODE;
    if (node.empty() || !fs::exists(node)) {
        throw std::runtime_error("node is not installed: " + kInstallHint);
    }
    const fs::path packages = QUILLORA_UPLOAD_SERVER_MODULES;
    // An empty Package (the misbehaving and Internet Archive scripts) skips the package check, so
    // only node is needed.
    if (*script.Package != '\0' && !fs::exists(packages / script.Package)) {
        throw std::runtime_error("the upload servers' npm packages are not in " + packages.string() + ": " +
                                 kInstallHint);
    }
    return node.string();
}

// The script's command line; makes the storage folder, which exists also for a server that stores nothing.
std::vector<std::string> Arguments(TServerScript script, const TTempFolder& folder,
                                   const TUploadServerOptions& options) {
    fs::create_directories(StorageFolder(folder));
    // "--port 0" asks for no fixed port; the constructor takes the real one from the line the
    // server announces.
    std::vector<std::string> arguments{(fs::path(QUILLORA_UPLOAD_SERVER_SCRIPTS) / script.File).string(),
                                       "--port",
                                       "0",
                                       "--dir",
                                       StorageFolder(folder).string(),
                                       "--log",
                                       LogFile(folder).string()};
    if (!options.Token.empty()) {
        arguments.insert(arguments.end(), {"--token", options.Token});
    }
    if (!options.CertificateFile.empty()) {
        // Only CertificateFile is tested; the key is passed along with it whenever a certificate
        // is set.
        arguments.insert(arguments.end(), {"--tls-cert", options.CertificateFile.string(), "--tls-key",
                                           options.KeyFile.string()});
    }
    // The caller's own options come last, after every option set here.
    arguments.insert(arguments.end(), options.ServerArguments.begin(), options.ServerArguments.end());
    return arguments;
}

std::optional<std::uint64_t> OptionalNumber(const std::string& text) {
    if (text == "null") {
        return std::nullopt;
    }
    return std::stoull(text);
}

} // namespace

// Arguments reads FFolder while FProcess is being built, which works because FFolder is declared
// before FProcess in the class and so is constructed first; swapping the two members would hand it
// an unconstructed folder.
TUploadServerProcess::TUploadServerProcess(TUploadServer server, const TUploadServerOptions& options)
    : FProcess(NodeProgram(ScriptOf(server)), Arguments(ScriptOf(server), FFolder, options),
               {"NODE_PATH=" + std::string(QUILLORA_UPLOAD_SERVER_MODULES)}) {
    std::string line;
    try {
        // Generous: node starts slowly on a busy machine.
        line = FProcess.ReadLine(std::chrono::seconds(30));
    } catch (const std::runtime_error& error) {
        // A runtime_error from ReadLine is rethrown with the script's name and the install hint.
        throw std::runtime_error(std::string(ScriptOf(server).File) + " did not start (" + error.what() +
                                 "); its errors are above; if node or its packages are missing, " +
                                 kInstallHint);
    }
    std::smatch ready;
    if (!std::regex_match(line, ready, kReadyLine)) {
        throw std::runtime_error(std::string(ScriptOf(server).File) +
                                 " did not announce its address: " + line);
    }
    FOrigin = ready[1];
    FPort = std::stoi(ready[2]);
}

std::string TUploadServerProcess::URL(const std::string& path) const {
    return FOrigin + path;
}

fs::path TUploadServerProcess::Storage() const {
    return StorageFolder(FFolder);
}

std::vector<fs::path> TUploadServerProcess::StoredFiles() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(StorageFolder(FFolder))) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    // Sorting by path gives name order, since all entries share the storage folder.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<TUploadServerRequest> TUploadServerProcess::Requests() const {
    // The servers write the fields in this order, with the free-form "url" last.
    static const std::regex entry(
        R"re(^[{]"method":"([A-Z]+)","offset":(null|[0-9]+),"bytes":([0-9]+),"status":([0-9]+),)re");
    std::vector<TUploadServerRequest> requests;
    std::ifstream log(LogFile(FFolder));
    // A log that does not exist yet yields no lines and so an empty list.
    for (std::string line; std::getline(log, line);) {
        std::smatch fields;
        // The regex is anchored at the line start and stops before "url", e.g.
        // {"method":"PUT","offset":null,"bytes":0,"status":308,"url":...} gives PUT, no offset, 0
        // bytes and 308.
        if (!std::regex_search(line, fields, entry)) {
            throw std::runtime_error("unexpected line in the upload server's log: " + line);
        }
        requests.push_back(
            {fields[1], OptionalNumber(fields[2]), std::stoull(fields[3]), std::stoi(fields[4])});
    }
    return requests;
}

std::uint64_t TUploadServerProcess::UploadedBytes() const {
    std::uint64_t total = 0;
    for (const auto& request : Requests()) {
        // POST bodies, such as the JSON that creates a session, are left out; the log is reread on
        // each call.
        if (request.Method == "PATCH" || request.Method == "PUT") {
            total += request.Bytes;
        }
    }
    return total;
}

bool TUploadServerProcess::Stop() {
    return FProcess.Stop() == 0;
}

} // namespace quillora::test
