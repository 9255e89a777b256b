#include "CatalogueServer.h"

#include <cstdio>
#include <functional>
#include <httplib.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace quillora::test {
namespace {

// One deleter for each owned OpenSSL object and for files, so TOwned frees each with its matching
// call, also when Require throws halfway through building the certificate.
struct TOpenSSLFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
    void operator()(std::FILE* file) const { std::fclose(file); }
};
template <class T>
using TOwned = std::unique_ptr<T, TOpenSSLFree>;

// Turns a failed OpenSSL step into an exception naming that step, so a test stops there instead of
// running on with a half-built certificate.
void Require(bool done, const char* what) {
    if (!done) {
        throw std::runtime_error(std::string("cannot make the test certificate: ") + what);
    }
}

// Appends one X.509 v3 extension written in OpenSSL's configuration syntax; the certificate is
// both issuer and subject in the context because it signs itself. On failure the message is the
// value string itself, e.g. "critical,CA:TRUE".
void AddExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    const TOwned<X509_EXTENSION> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    Require(extension && X509_add_ext(certificate, extension.get(), -1) == 1, value);
}

// Opens path for writing and runs the given PEM writer on it; OpenSSL's PEM writers return 1 on
// success, so a failed open or any other result throws, and the file is closed when its owner
// leaves scope.
void WritePem(const std::filesystem::path& path, const std::function<int(std::FILE*)>& write) {
    const TOwned<std::FILE> file(std::fopen(path.c_str(), "w"));
    Require(file && write(file.get()) == 1, "cannot write a PEM file");
}

} // namespace

TTestCertificate MakeTestCertificate(const std::filesystem::path& folder) {
    const TOwned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    const TOwned<X509> certificate(X509_new());
    Require(key && certificate, "out of memory");
    // Version numbers are zero-based here: 2 means X.509 version 3, which the extensions below
    // need.
    Require(X509_set_version(certificate.get(), 2) == 1, "version");
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Valid from one hour before now (-3600 s) until one day after (24 * 3600 = 86400 s).
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    Require(X509_set_pubkey(certificate.get(), key.get()) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    // Issuer equals subject, so the certificate is self-signed.
    Require(X509_set_issuer_name(certificate.get(), name) == 1, "issuer");
    AddExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(certificate.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    AddExtension(certificate.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    Require(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "signature");

    TTestCertificate files{folder / "certificate.pem", folder / "key.pem"};
    WritePem(files.CertificateFile, [&](std::FILE* file) { return PEM_write_X509(file, certificate.get()); });
    // The key is written without a cipher or passphrase, so the server loads it without a prompt.
    WritePem(files.KeyFile, [&](std::FILE* file) {
        return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return files;
}

// FCertificate's initializer uses FFolder, which works only because FFolder is declared before
// FCertificate in the class. The certificate is made even for a plain HTTP server, which ignores
// it.
TCatalogueServer::TCatalogueServer(TScheme scheme)
    : FCertificate(MakeTestCertificate(FFolder.Path())), FScheme(scheme),
      FServer(scheme == Https ? std::make_unique<httplib::SSLServer>(FCertificate.CertificateFile.c_str(),
                                                                     FCertificate.KeyFile.c_str())
                              : std::make_unique<httplib::Server>()) {
    // A server that could not be set up, for HTTPS for instance from unusable PEM files, is
    // refused here rather than left to fail on the first request.
    if (!FServer->is_valid()) {
        throw std::runtime_error("cannot set the server up");
    }
    // Reads through Body() on every request, so each response carries whatever SetCatalogue stored
    // last, copied under the mutex.
    FServer->Get("/UploadServices.xml.enc", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(Body(), "application/octet-stream");
    });
    FServer->Get("/UploadServices.xml.enc.sig", [this](const httplib::Request&, httplib::Response& response) {
        const std::string signature = Signature();
        // An empty signature counts as none set, so the route answers 404 rather than an empty
        // 200.
        if (signature.empty()) {
            response.status = 404;
            return;
        }
        response.set_content(signature, "text/plain");
    });
    FServer->Get("/redirect", [](const httplib::Request& request, httplib::Response& response) {
        // The target comes straight from the "to" query parameter; set_redirect answers 302 with
        // it as Location.
        response.set_redirect(request.get_param_value("to"));
    });
    FServer->Get("/endless", [](const httplib::Request&, httplib::Response& response) {
        // The provider ignores the offset and writes another 64 KiB on every call without ever
        // signalling the end. The chunked body therefore has no length and lasts until a write
        // fails, as when the client goes away.
        response.set_chunked_content_provider("application/octet-stream",
                                              [](std::size_t, httplib::DataSink& sink) {
                                                  // Static, so the 64 KiB piece is built once and
                                                  // shared by every call.
                                                  static const std::string piece(64 * 1024, 'x');
                                                  return sink.write(piece.data(), piece.size());
                                              });
    });
    FServer->Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        // The route pattern admits only digits, so stoi gets a number; e.g. /status/503 answers
        // 503 with a page reading "status 503".
        response.status = std::stoi(request.matches[1]);
        response.set_content("<html><body>status " + std::string(request.matches[1]) + "</body></html>",
                             "text/html");
    });
    FServer->Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
        // The body is copied once into a shared string that the provider captures. The provider
        // runs after this handler returns and keeps serving the same bytes even if SetCatalogue
        // changes the body meanwhile.
        const auto body = std::make_shared<std::string>(Body());
        response.set_content_provider(
            body->size(), "application/octet-stream",
            [this, body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // With a 10-byte body, half is 5: the call at offset 0 writes at most bytes 0 to 4
                // and returns. The next call, at offset 5, waits for Release and then writes bytes
                // 5 to 9. The cap at half makes the client receive exactly the first half before
                // the pause.
                const std::size_t half = body->size() / 2;
                if (offset >= half) {
                    WaitForRelease();
                }
                const std::size_t end = offset < half ? half : body->size();
                return sink.write(body->data() + offset, std::min(length, end - offset));
            });
    });
    FServer->Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
        // The handler itself blocks, so not even the status line goes out until Release, and one
        // server worker stays busy meanwhile.
        WaitForRelease();
        response.set_content(Body(), "application/octet-stream");
    });
    // Picks a free port; URL builds its text from FPort, and a value of zero or less means no port
    // could be bound.
    FPort = FServer->bind_to_any_port("127.0.0.1");
    if (FPort <= 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    // Connections queue from the bind on, so nothing has to wait for the thread.
    FThread = std::thread([this] { FServer->listen_after_bind(); });
}

// Release first wakes any handler still waiting in /slow or /stall, so none stays blocked while
// the server shuts down.
TCatalogueServer::~TCatalogueServer() {
    Release();
    // A stop before the thread has begun listening would be lost, and the thread would accept forever.
    while (!FServer->is_running()) {
        std::this_thread::yield();
    }
    // stop ends listen_after_bind on the server thread, which lets the join below return.
    FServer->stop();
    FThread.join();
}

// Handler threads read the body through Body() at the same time, hence the lock.
void TCatalogueServer::SetCatalogue(std::string body) {
    std::lock_guard lock(FMutex);
    FBody = std::move(body);
}

// The flag is set under the lock and stays true, so a handler that starts waiting later returns at
// once. notify_all wakes every handler already waiting.
void TCatalogueServer::Release() {
    {
        std::lock_guard lock(FMutex);
        FRelease = true;
    }
    FReleased.notify_all();
}

std::string TCatalogueServer::URL(const std::string& path) const {
    return std::string(FScheme == Https ? "https" : "http") + "://127.0.0.1:" + std::to_string(FPort) + path;
}

void TCatalogueServer::SetSignature(std::string body) {
    std::lock_guard lock(FMutex);
    FSignature = std::move(body);
}

// Returns a copy, so the handler can use it after the lock is released.
std::string TCatalogueServer::Signature() {
    std::lock_guard lock(FMutex);
    return FSignature;
}

std::string TCatalogueServer::Body() {
    std::lock_guard lock(FMutex);
    return FBody;
}

// The predicate returns at once if Release already ran and keeps waiting through spurious wakeups.
void TCatalogueServer::WaitForRelease() {
    std::unique_lock lock(FMutex);
    FReleased.wait(lock, [this] { return FRelease; });
}

} // namespace quillora::test
