#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace quillora::test {

// A small HTTP server on 127.0.0.1 that the catalogue updater downloads from:
//   /UploadServices.xml.enc  the body set by SetCatalogue (200, with its length)
//   /status/N                status N with a short page
//   /slow                    SetCatalogue's body, of which only the first half comes until Release
//   /stall                   headers and body only after Release
class TCatalogueServer {
public:
    TCatalogueServer();
    ~TCatalogueServer();
    TCatalogueServer(const TCatalogueServer&) = delete;
    TCatalogueServer& operator=(const TCatalogueServer&) = delete;

    void SetCatalogue(std::string body);
    // Lets /slow and /stall finish.
    void Release();

    // "http://127.0.0.1:<port>" followed by the path.
    std::string URL(const std::string& path) const;

private:
    std::string Body();
    void WaitForRelease();

    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
    int FPort = 0;
    std::mutex FMutex;
    std::condition_variable FReleased;
    bool FRelease = false;
    std::string FBody;
};

} // namespace quillora::test
