#include "CatalogueServer.h"

#include <httplib.h>
#include <stdexcept>

namespace quillora::test {

TCatalogueServer::TCatalogueServer() : FServer(std::make_unique<httplib::Server>()) {
    FServer->Get("/UploadServices.xml.enc", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(Body(), "application/octet-stream");
    });
    FServer->Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.status = std::stoi(request.matches[1]);
        response.set_content("<html><body>status " + std::string(request.matches[1]) + "</body></html>",
                             "text/html");
    });
    FServer->Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
        const auto body = std::make_shared<std::string>(Body());
        response.set_content_provider(
            body->size(), "application/octet-stream",
            [this, body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                const std::size_t half = body->size() / 2;
                if (offset >= half) {
                    WaitForRelease();
                }
                const std::size_t end = offset < half ? half : body->size();
                return sink.write(body->data() + offset, std::min(length, end - offset));
            });
    });
    FServer->Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
        WaitForRelease();
        response.set_content(Body(), "application/octet-stream");
    });
    FPort = FServer->bind_to_any_port("127.0.0.1");
    if (FPort <= 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    // Connections queue from the bind on, so nothing has to wait for the thread.
    FThread = std::thread([this] { FServer->listen_after_bind(); });
}

TCatalogueServer::~TCatalogueServer() {
    Release();
    // A stop before the thread has begun listening would be lost, and the thread would accept forever.
    while (!FServer->is_running()) {
        std::this_thread::yield();
    }
    FServer->stop();
    FThread.join();
}

void TCatalogueServer::SetCatalogue(std::string body) {
    std::lock_guard lock(FMutex);
    FBody = std::move(body);
}

void TCatalogueServer::Release() {
    {
        std::lock_guard lock(FMutex);
        FRelease = true;
    }
    FReleased.notify_all();
}

std::string TCatalogueServer::URL(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(FPort) + path;
}

std::string TCatalogueServer::Body() {
    std::lock_guard lock(FMutex);
    return FBody;
}

void TCatalogueServer::WaitForRelease() {
    std::unique_lock lock(FMutex);
    FReleased.wait(lock, [this] { return FRelease; });
}

} // namespace quillora::test
