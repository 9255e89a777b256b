#pragma once

#include "TestEnvironment.h"

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace quillora::test {

// A self-signed certificate for 127.0.0.1 (and localhost) with its private key, made in `folder`. HTTP
// sessions trust it while the environment variable SSL_CERT_FILE names its file.
struct TTestCertificate {
    std::filesystem::path CertificateFile;
    std::filesystem::path KeyFile;
};
TTestCertificate MakeTestCertificate(const std::filesystem::path& folder);

// A small server on 127.0.0.1 that the catalogue updater downloads from, over HTTPS with a certificate
// of its own unless plain HTTP is asked for:
//   /UploadServices.xml.enc      the body set by SetCatalogue (200, with its length)
//   /UploadServices.xml.enc.sig  the body set by SetSignature; 404 while there is none
//   /status/N                    status N with a short page
//   /redirect?to=URL             302 to URL
//   /slow                        SetCatalogue's body, of which only the first half comes until Release
//   /stall                       headers and body only after Release
//   /endless                     a body without a stated length that never ends
class TCatalogueServer {
public:
    enum TScheme { Https, Http };

    explicit TCatalogueServer(TScheme scheme = Https);
    ~TCatalogueServer();
    TCatalogueServer(const TCatalogueServer&) = delete;
    TCatalogueServer& operator=(const TCatalogueServer&) = delete;

    void SetCatalogue(std::string body);
    void SetSignature(std::string body);
    // Lets /slow and /stall finish.
    void Release();

    // "https://127.0.0.1:<port>" (or "http://...") followed by the path.
    std::string URL(const std::string& path) const;
    // The certificate to trust (SSL_CERT_FILE) for an HTTPS server.
    std::string CertificateFile() const { return FCertificate.CertificateFile.string(); }

private:
    std::string Body();
    std::string Signature();
    void WaitForRelease();

    TTempFolder FFolder;
    TTestCertificate FCertificate;
    TScheme FScheme;
    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
    int FPort = 0;
    std::mutex FMutex;
    std::condition_variable FReleased;
    bool FRelease = false;
    std::string FBody;
    std::string FSignature;
};

} // namespace quillora::test
