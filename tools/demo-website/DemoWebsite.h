#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <httplib.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace demo {

struct TOptions {
    int Port = 0;                                // 0: any free port
    std::map<std::string, std::string> Accounts; // user name -> password
    std::filesystem::path Storage;
    int FailUploads = 0;                 // the first this many uploads answer 500
    bool DropUpload = false;             // every upload loses its connection halfway
    std::vector<std::string> StallPaths; // never answered
    int SlowMilliseconds = 0;            // added before every answer and per 64 KiB of upload read
};

// A request body as "/echo" tells it: the length and CRC-32 of every byte, the bytes themselves only
// while they are few (up to 1 MiB), so that a large upload costs no memory.
class TEchoedBody {
public:
    void Append(const char* data, std::size_t size);
    std::uint64_t Length() const { return FLength; }
    // Eight lower-case hex digits.
    std::string Checksum() const;
    // Empty when the body was too large to keep.
    const std::string& Text() const { return FText; }

private:
    std::uint64_t FLength = 0;
    unsigned long FChecksum = 0;
    std::string FText;
};

// A small video-hosting website on 127.0.0.1: log in with a form token and a session cookie, upload a
// video with another token, see its address and embed code, fetch it back. Test helpers sit beside it.
class TDemoWebsite {
public:
    explicit TDemoWebsite(TOptions options);
    ~TDemoWebsite();

    // Binds the listening socket and returns its port; connections queue from here on.
    int Bind();
    // Serves until Stop; returns false when serving could not start.
    bool Run();
    // From any thread: ends Run, releases stalled requests and pauses.
    void Stop();

private:
    struct TSession {
        std::string User;
        std::string LoginToken;
        std::string UploadToken;
    };
    struct TVideo {
        std::string User;
        std::string FileName;
        std::string ContentType;
        std::uint64_t Size = 0;
        std::vector<std::pair<std::string, std::string>> Fields;
    };

    void AddRoutes();
    void AddStallRoute(const std::string& path);
    void HandleLoginPost(const httplib::Request& request, httplib::Response& response);
    void HandleUploadPage(const httplib::Request& request, httplib::Response& response, bool loginRequired);
    void HandleUpload(const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& reader, bool loginRequired);
    void HandleChunk(const httplib::Request& request, httplib::Response& response,
                     const httplib::ContentReader& reader);
    void HandlePublish(const httplib::Request& request, httplib::Response& response);
    void HandleVideoPage(const httplib::Request& request, httplib::Response& response);
    void HandleFile(const httplib::Request& request, httplib::Response& response);
    void HandleEcho(const httplib::Request& request, httplib::Response& response, const TEchoedBody& body);
    void HandleStats(httplib::Response& response);
    void Stall(const httplib::Request& request, httplib::Response& response);

    // The caller's session, made (with its cookie) when the request brings none that is known.
    std::string SessionOf(const httplib::Request& request, httplib::Response& response);
    std::string NewToken();
    std::string BaseURL(const httplib::Request& request) const;
    // Waits the --slow-ms time, or less when the website stops.
    void Pause();

    TOptions FOptions;
    httplib::Server FServer;
    int FPort = 0;

    std::mutex FMutex;
    std::condition_variable FStopped;
    bool FStopping = false;
    int FStopEvent = -1; // an eventfd that becomes readable on Stop
    std::map<std::string, TSession> FSessions;
    std::map<std::string, TVideo> FVideos;
    // Files that arrive in chunks, by their key: the bytes stored so far and the size announced.
    struct TStash {
        std::uint64_t Stored = 0;
        std::uint64_t Size = 0;
        std::string FileName;
    };
    std::map<std::string, TStash> FStashes;
    unsigned FNextVideo = 1;
    unsigned FNextTemporary = 1;
    int FFailuresLeft = 0;
    std::atomic<int> FRequests{0}; // every request but those for the statistics
    std::atomic<int> FUploads{0};
    std::atomic<int> FStalled{0};
};

} // namespace demo
