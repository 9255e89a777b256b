/*
 * Runs a small HTTP website on cpp-httplib that tests use as an upload target and as a probe for
 * an HTTP client. The constructor configures the server and registers every route; the caller then
 * calls Bind and Run, and Stop from another thread wakes everything that waits: Pause through the
 * condition variable, Stall through the eventfd, and the listener through the library. Handlers
 * run on pool threads and share sessions, videos, chunk stashes and counters, all guarded by
 * FMutex except the atomic counters. An upload goes from the login and upload pages through a
 * streamed multipart body into a temporary file that is renamed into Storage; the chunk API grows
 * a stash file that publish renames.
 */
#include "DemoWebsite.h"

#include "DemoPages.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <random>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace demo {
namespace fs = std::filesystem;
using httplib::ContentReader;
using httplib::Request;
using httplib::Response;

namespace {

const std::string kSessionCookie = "DEMOSESSID";
const char* kHTML = "text/html; charset=utf-8";
const char* kText = "text/plain; charset=utf-8";
// HandleUpload calls Pause once per 64 KiB of body. With SlowMilliseconds at 100, a 1 MiB file
// waits about 16 times, or 1.6 s, on top of the transfer.
constexpr std::size_t kPauseEvery = 64 * 1024;
// One budget for all non-file bytes of an upload together. Bytes of file parts after the first are
// also counted against it, even though they are dropped.
constexpr std::size_t kMaxFieldBytes = 1024 * 1024;
// Past this length TEchoedBody stops keeping the text, but it goes on counting the length and the
// checksum.
constexpr std::size_t kEchoedBodyLimit = 1024 * 1024;

// Scans every Cookie header, splits on ';', drops leading spaces and compares names exactly, so
// "a=1; DEMOSESSID=ff" gives "ff". A pair without '=' is skipped, and when nothing matches the
// result is empty.
std::string CookieValue(const Request& request, const std::string& name) {
    for (std::size_t i = 0; i < request.get_header_value_count("Cookie"); ++i) {
        const std::string header = request.get_header_value("Cookie", i);
        std::size_t start = 0;
        while (start < header.size()) {
            std::size_t end = header.find(';', start);
            if (end == std::string::npos) {
                end = header.size();
            }
            std::string pair = header.substr(start, end - start);
            pair.erase(0, pair.find_first_not_of(' '));
            const std::size_t equals = pair.find('=');
            if (equals != std::string::npos && pair.substr(0, equals) == name) {
                return pair.substr(equals + 1);
            }
            start = end + 1;
        }
    }
    return {};
}

// The socket of the connection a request came on. The server library does not hand it out, so it is
// found among the open descriptors by the connection's two ports.
int ConnectionSocket(const Request& request) {
    std::error_code error;
    // The error_code overload means a missing /proc leaves the loop empty, and the function
    // returns -1 instead of throwing.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        const int descriptor = std::atoi(entry.path().filename().c_str());
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t length = sizeof local;
        // Files, pipes and the listening socket either fail getsockname or fail the port test and
        // are skipped. The listening socket shares the local port, but getpeername fails on it.
        if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != request.local_port) {
            continue;
        }
        length = sizeof peer;
        if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
            ntohs(peer.sin_port) == request.remote_port) {
            return descriptor;
        }
    }
    return -1;
}

// Resets the connection under the request, as a crashing or overloaded server would.
void DropConnection(const Request& request) {
    const int descriptor = ConnectionSocket(request);
    if (descriptor < 0) {
        return;
    }
    // With linger on and a zero timeout, the server's later close of this socket sends a reset
    // instead of an orderly close. The shutdown ends reads and writes on it at once, so the
    // handler's read stops early.
    const linger reset{1, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::shutdown(descriptor, SHUT_RDWR);
}

// Escapes every character that is neither alphanumeric nor '/', so "/a.b?x" becomes "/a\.b\?x" and
// the route matches that text literally.
std::string RegexForPath(const std::string& path) {
    std::string pattern;
    for (const char c : path) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '/') {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern;
}

void Answer(Response& response, int status, const std::string& title, const std::string& message) {
    response.status = status;
    response.set_content(MessagePage(title, message), kHTML);
}

// A JSON error answer in the shape wikis give: {"error":{"code":..,"info":..}}. The texts are plain ASCII.
void AnswerApiError(Response& response, int status, const std::string& code, const std::string& info) {
    response.status = status;
    response.set_content(R"({"error":{"code":")" + code + R"(","info":")" + info + R"("}})",
                         "application/json");
}

// Accepts only a whole run of decimal digits: "12" gives 12, while "", "12x", "-1", " 5" and a
// value too large for 64 bits all give nullopt.
std::optional<std::uint64_t> NumberField(const std::string& text) {
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

// Appends the file `from` to the file `to`; false when that fails.
bool AppendFile(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::app);
    std::vector<char> buffer(64 * 1024);
    // A short final read sets failbit but still has a gcount above zero, so its bytes are written.
    // The next read returns nothing and ends the loop.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        out.write(buffer.data(), in.gcount());
    }
    // A source that fails to open never reaches end of file, so it reports false, as does any
    // failed write.
    return in.eof() && out.good();
}

void AnswerStatus(Response& response, int status) {
    const std::string code = std::to_string(status);
    Answer(response, status, "Status " + code, "This page answers with status " + code + ".");
}

// One multipart upload on its way to disk: the form fields in memory, the first file part in a
// temporary file that is removed unless it is kept.
class TReceivedUpload {
public:
    // Nothing is opened until StartPart sees a file part, so an upload without a file never
    // creates the temporary file.
    explicit TReceivedUpload(fs::path temporary) : FTemporary(std::move(temporary)) {}
    // Removes the temporary file unless Keep succeeded. When no file was ever opened, the removal
    // fails quietly.
    ~TReceivedUpload() {
        if (!FKept) {
            FFile.close();
            std::error_code ignored;
            fs::remove(FTemporary, ignored);
        }
    }
    TReceivedUpload(const TReceivedUpload&) = delete;
    TReceivedUpload& operator=(const TReceivedUpload&) = delete;

    // Only the first part that has a filename goes to disk. Later file parts get no field entry
    // (FCurrentField is null), so their bytes count against the field budget but are dropped. Each
    // plain field gets its own entry, duplicates included. Returning false, when the temporary
    // file cannot be opened, stops the library's reader.
    bool StartPart(const httplib::MultipartFormData& part) {
        FInFile = !part.filename.empty() && !HasFile();
        if (FInFile) {
            FFileName = part.filename;
            FContentType = part.content_type;
            // Large writes: the library hands the body over in small pieces.
            FFile.rdbuf()->pubsetbuf(FBuffer.data(), static_cast<std::streamsize>(FBuffer.size()));
            // The buffer is installed before the open, so it is already in place for the first
            // write.
            FFile.open(FTemporary, std::ios::binary | std::ios::trunc);
            return static_cast<bool>(FFile);
        }
        FCurrentField =
            part.filename.empty() ? &Fields.emplace_back(part.name, std::string()).second : nullptr;
        return true;
    }

    bool Append(const char* data, std::size_t size) {
        if (FInFile) {
            // File bytes have no limit here. HandleUpload compares this running size with half the
            // body to decide when to drop the connection.
            FFileSize += size;
            return static_cast<bool>(FFile.write(data, static_cast<std::streamsize>(size)));
        }
        FFieldBytes += size;
        if (FCurrentField != nullptr) {
            FCurrentField->append(data, size);
        }
        // Returning false makes the reader stop. For example, two fields of 600 KiB reach 1200 KiB
        // on the second and end the read.
        return FFieldBytes <= kMaxFieldBytes;
    }

    // StartPart requires the same non-empty filename, so once a file is under way no later part
    // can replace it.
    bool HasFile() const { return !FFileName.empty(); }
    std::uint64_t FileSize() const { return FFileSize; }
    const std::string& FileName() const { return FFileName; }
    const std::string& ContentType() const { return FContentType; }

    // Returns the first entry of that name. A missing field and an empty one both give "", which
    // the token checks treat alike.
    std::string Field(const std::string& name) const {
        for (const auto& [fieldName, value] : Fields) {
            if (fieldName == name) {
                return value;
            }
        }
        return {};
    }

    bool Keep(const fs::path& target) {
        // Closing flushes the 1 MiB buffer before the rename. A failed rename leaves FKept false,
        // so the destructor still removes the temporary file.
        FFile.close();
        std::error_code error;
        fs::rename(FTemporary, target, error);
        FKept = !error;
        return FKept;
    }

    // Keeps fields in arrival order. It is public because HandleUpload copies every entry except
    // the token into the stored video.
    std::vector<std::pair<std::string, std::string>> Fields;

private:
    fs::path FTemporary;
    // Declared before FFile, so it is built first and destroyed after the stream that uses it as
    // its buffer.
    std::vector<char> FBuffer = std::vector<char>(1024 * 1024);
    std::ofstream FFile;
    bool FInFile = false;
    bool FKept = false;
    std::string* FCurrentField = nullptr;
    std::string FFileName;
    std::string FContentType;
    std::uint64_t FFileSize = 0;
    std::size_t FFieldBytes = 0;
};

// What "/echo" reads of a request body: the body itself (a multipart body as one "name=content" line per
// part), its length and CRC-32, and it can then tell them.
TEchoedBody ReadEchoedBody(const Request& request, const ContentReader& reader) {
    TEchoedBody body;
    // Always returns true, so the body is read to the end however large it is.
    const auto append = [&](const char* data, std::size_t size) {
        body.Append(data, size);
        return true;
    };
    if (request.is_multipart_form_data()) {
        reader(
            [&](const httplib::MultipartFormData& part) {
                // Each part is rebuilt as "name=content", with parts separated by newlines. Parts
                // a="1" and b="22" give "a=1\nb=22", a length of 8, and the length and CRC
                // describe this text rather than the bytes on the wire.
                const std::string start = (body.Length() == 0 ? "" : "\n") + part.name + "=";
                body.Append(start.data(), start.size());
                return true;
            },
            append);
    } else {
        reader(append);
    }
    return body;
}

// A form field of a url-encoded or a multipart body.
std::string FormField(const Request& request, const std::string& name) {
    // A multipart body carries fields as parts; anything else falls back to url-encoded or query
    // parameters.
    return request.has_file(name) ? request.get_file_value(name).content : request.get_param_value(name);
}

} // namespace

// The eventfd is non-blocking and is never read. FFailuresLeft starts at the number of uploads
// that should fail and counts down.
TDemoWebsite::TDemoWebsite(TOptions options)
    : FOptions(std::move(options)), FStopEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      FFailuresLeft(FOptions.FailUploads) {
    // Stalled requests hold a thread each until their client goes away.
    FServer.new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Idle keep-alive connections close after one second, so their pool threads are freed.
    FServer.set_keep_alive_timeout(1);
    // The library's default lets a second server share the port, and then the two answer requests in
    // turn with each other's sessions unknown: one website to a port.
    FServer.set_socket_options([](int socket) {
        // SO_REUSEADDR lets the website bind its port again while connections from an earlier run
        // are still in TIME_WAIT.
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    AddRoutes();
}

// FStopEvent is -1 when eventfd failed, and then there is nothing to close.
TDemoWebsite::~TDemoWebsite() {
    if (FStopEvent >= 0) {
        ::close(FStopEvent);
    }
}

// Must come before Run. A fixed port yields that port or -1. A port of 0 or less lets the system
// choose, and the library returns the chosen port or -1. BaseURL falls back to FPort.
int TDemoWebsite::Bind() {
    if (FOptions.Port > 0) {
        FPort = FServer.bind_to_port("127.0.0.1", FOptions.Port) ? FOptions.Port : -1;
    } else {
        FPort = FServer.bind_to_any_port("127.0.0.1");
    }
    return FPort;
}

// A Stop that arrives before Run makes Run return at once instead of starting to listen. Otherwise
// Run blocks until the library stops.
bool TDemoWebsite::Run() {
    {
        std::lock_guard lock(FMutex);
        if (FStopping) {
            return true;
        }
    }
    return FServer.listen_after_bind();
}

// Only the first call acts. The flag is set under the lock before the notification, so Pause's
// predicate sees it. The eventfd stays readable from then on, so every current and later Stall
// returns.
void TDemoWebsite::Stop() {
    {
        std::lock_guard lock(FMutex);
        if (FStopping) {
            return;
        }
        FStopping = true;
    }
    FStopped.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(FStopEvent, &one, sizeof one);
    FServer.stop();
}

// Waits SlowMilliseconds unless Stop comes first. The predicate ends the wait early and guards
// against spurious wakeups.
void TDemoWebsite::Pause() {
    if (FOptions.SlowMilliseconds <= 0) {
        return;
    }
    std::unique_lock lock(FMutex);
    FStopped.wait_for(lock, std::chrono::milliseconds(FOptions.SlowMilliseconds),
                      [this] { return FStopping; });
}

// The text is kept only while the running length stays within 1 MiB. One byte more clears it, and
// every later append clears it again, while the length and CRC still cover every byte.
void TEchoedBody::Append(const char* data, std::size_t size) {
    FLength += size;
    FChecksum = crc32_z(FChecksum, reinterpret_cast<const Bytef*>(data), size);
    if (FLength <= kEchoedBodyLimit) {
        FText.append(data, size);
    } else {
        FText.clear();
    }
}

std::string TEchoedBody::Checksum() const {
    char text[9];
    // Zero-padded to eight hex digits: a checksum of 0xab prints as "000000ab". A 32-bit value
    // fits the nine characters including the terminator.
    std::snprintf(text, sizeof text, "%08lx", FChecksum);
    return text;
}

// Makes 32 hex characters from two 64-bit draws. The generator is seeded once, and its own mutex
// serialises the pool threads that share it.
std::string TDemoWebsite::NewToken() {
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    std::lock_guard lock(mutex);
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(generator()),
                  static_cast<unsigned long long>(generator()));
    return text;
}

// A known session id is reused. Any other id, or none, gets a fresh session and a new cookie. The
// token is made outside FMutex, and since it is new, releasing the lock between the lookup and the
// insert changes nothing.
std::string TDemoWebsite::SessionOf(const Request& request, Response& response) {
    const std::string id = CookieValue(request, kSessionCookie);
    {
        std::lock_guard lock(FMutex);
        if (FSessions.count(id) != 0) {
            return id;
        }
    }
    const std::string created = NewToken();
    {
        std::lock_guard lock(FMutex);
        FSessions[created];
    }
    response.set_header("Set-Cookie", kSessionCookie + "=" + created + "; Path=/; HttpOnly");
    return created;
}

std::string TDemoWebsite::BaseURL(const Request& request) const {
    const std::string host = request.get_header_value("Host");
    return "http://" + (host.empty() ? "127.0.0.1:" + std::to_string(FPort) : host);
}

void TDemoWebsite::AddRoutes() {
    // Each stalling path gets its own routes, registered before the regular routes below.
    for (const std::string& path : FOptions.StallPaths) {
        AddStallRoute(path);
    }

    FServer.set_pre_routing_handler([this](const Request& request, Response& response) {
        // Requests to /stats are not counted, so polling the statistics leaves them unchanged.
        // /stats is still paused like any other request.
        if (request.path != "/stats") {
            ++FRequests;
        }
        Pause();
        // A request in absolute form is one sent to a proxy: it is mirrored, so that a test can see
        // what a client sends to its proxy.
        if (request.target.rfind("http://", 0) == 0) {
            // The echo is sent without reading the proxied request's body. Connection: close keeps
            // any unread bytes from being read as a next request.
            HandleEcho(request, response, {});
            response.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    FServer.set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& response) {
        // A body already set by a handler, such as an Answer page, is left alone. An empty error
        // response, such as the library's 404 for an unknown path, gets a "Status 404" page.
        if (!response.body.empty()) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        AnswerStatus(response, response.status);
        return httplib::Server::HandlerResponse::Handled;
    }));

    FServer.Get("/", [](const Request&, Response& response) { response.set_content(HomePage(), kHTML); });

    FServer.Get("/login", [this](const Request& request, Response& response) {
        const std::string session = SessionOf(request, response);
        // A new token for every view of the page, replacing the last one, so only the most
        // recently shown form can log in.
        const std::string token = NewToken();
        {
            std::lock_guard lock(FMutex);
            FSessions[session].LoginToken = token;
        }
        response.set_content(LoginPage(token, {}), kHTML);
    });
    FServer.Post("/login",
                 [this](const Request& request, Response& response) { HandleLoginPost(request, response); });

    // /upload needs a logged-in session. /open/upload does not, but it still needs the token that
    // its own page issued.
    for (const bool loginRequired : {true, false}) {
        const std::string path = loginRequired ? "/upload" : "/open/upload";
        FServer.Get(path, [this, loginRequired](const Request& request, Response& response) {
            HandleUploadPage(request, response, loginRequired);
        });
        FServer.Post(path, [this, loginRequired](const Request& request, Response& response,
                                                 const ContentReader& reader) {
            HandleUpload(request, response, reader, loginRequired);
        });
    }

    // Uploads in chunks, as wikis take them (see HandleChunk).
    FServer.Post("/api/chunk",
                 [this](const Request& request, Response& response, const ContentReader& reader) {
                     HandleChunk(request, response, reader);
                 });
    FServer.Post("/api/publish",
                 [this](const Request& request, Response& response) { HandlePublish(request, response); });

    // Video ids are digit runs, and the handlers read them from matches[1].
    FServer.Get(R"(/video/(\d+))",
                [this](const Request& request, Response& response) { HandleVideoPage(request, response); });
    FServer.Get(R"(/watch/(\d+))", [](const Request& request, Response& response) {
        response.set_content(WatchPage(request.matches[1]), kHTML);
    });
    FServer.Get(R"(/files/(\d+))",
                [this](const Request& request, Response& response) { HandleFile(request, response); });

    // Helpers for tests of the HTTP client. "/echo" answers every method with what it received.
    const auto echoWithoutBody = [this](const Request& request, Response& response) {
        HandleEcho(request, response, {});
    };
    const auto echo = [this](const Request& request, Response& response, const ContentReader& reader) {
        HandleEcho(request, response, ReadEchoedBody(request, reader));
    };
    // GET and OPTIONS take no body reader, so their echo reports a body length of 0.
    FServer.Get("/echo", echoWithoutBody);
    FServer.Options("/echo", echoWithoutBody);
    FServer.Post("/echo", echo);
    FServer.Put("/echo", echo);
    FServer.Patch("/echo", echo);
    FServer.Delete("/echo", echo);
    FServer.Get("/lines", [](const Request&, Response& response) {
        // Six lines when CR, LF and CRLF each end one line: the fifth is empty and the last has no
        // terminator.
        response.set_content("first\r\nsecond\nthird\rfourth\r\n\r\nsixth", kText);
    });
    FServer.Get("/cookies/set", [](const Request& request, Response& response) {
        std::string names;
        // Each query parameter becomes a cookie with the path "/", and the body lists the cookie
        // names one per line.
        for (const auto& [name, value] : request.params) {
            response.set_header("Set-Cookie", name + "=" + value + "; Path=/");
            names += name + "\n";
        }
        response.set_content(names, kText);
    });
    // "/status/404": an answer with that status, and with "?body=" that body, with "&header=Name: value"
    // (repeatable) those headers.
    const auto status = [](const Request& request, Response& response) {
        if (request.has_param("body")) {
            response.status = std::stoi(request.matches[1]);
            response.set_content(request.get_param_value("body"), kText);
        } else {
            AnswerStatus(response, std::stoi(request.matches[1]));
        }
        for (std::size_t i = 0; i < request.get_param_value_count("header"); ++i) {
            const std::string header = request.get_param_value("header", i);
            // "X-A: 1" gives the name "X-A" and the value "1". A header without a colon becomes a
            // name with an empty value, because both positions are clamped to the string's end.
            const std::size_t colon = std::min(header.find(':'), header.size());
            const std::size_t value = std::min(header.find_first_not_of(' ', colon + 1), header.size());
            response.set_header(header.substr(0, colon), header.substr(value));
        }
    };
    const std::string statusPath = R"(/status/(\d+))";
    FServer.Get(statusPath, status);
    FServer.Post(statusPath, status);
    FServer.Put(statusPath, status);
    FServer.Patch(statusPath, status);
    FServer.Delete(statusPath, status);
    // "count" headers "X-Filler-<n>" of "size" bytes each.
    FServer.Get("/headers", [](const Request& request, Response& response) {
        // count=3 and size=5 send X-Filler-0 through X-Filler-2, each valued "hhhhh".
        const std::size_t count = std::stoul(request.get_param_value("count"));
        const std::string value(std::stoul(request.get_param_value("size")), 'h');
        for (std::size_t i = 0; i < count; ++i) {
            response.set_header("X-Filler-" + std::to_string(i), value);
        }
        response.set_content("headers sent", kText);
    });
    const auto redirect = [](const Request& request, Response& response) {
        const std::string target = request.get_param_value("to");
        const std::string code = request.get_param_value("status");
        // Without a status parameter the redirect is a 302. The Location header is the "to"
        // parameter exactly as given, relative or absolute.
        Answer(response, code.empty() ? 302 : std::stoi(code), "Moved",
               "This page has moved to " + target + ".");
        response.set_header("Location", target);
    };
    FServer.Get("/redirect", redirect);
    FServer.Post("/redirect", redirect);
    const auto loop = [](const Request&, Response& response) {
        // Every answer points back to /loop, so a client that follows redirects only stops at its
        // own limit.
        Answer(response, 302, "Moved", "This page has moved to itself.");
        response.set_header("Location", "/loop");
    };
    FServer.Get("/loop", loop);
    FServer.Post("/loop", loop);
    FServer.Get("/stats", [this](const Request&, Response& response) { HandleStats(response); });
    // A page of "bytes" bytes that repeat "text" (a line break gives a page of empty lines), then "end";
    // with "chunked=1" sent in chunks, without a stated length.
    FServer.Get("/filler", [](const Request& request, Response& response) {
        const std::string text = request.get_param_value("text");
        const std::size_t bytes = std::stoul(request.get_param_value("bytes"));
        auto page = std::make_shared<std::string>();
        page->reserve(bytes);
        // append copies at most the bytes still missing: text "ab" with bytes=5 gives "ababa", and
        // "end" follows. An empty text gives only the end.
        while (!text.empty() && page->size() < bytes) {
            page->append(text, 0, bytes - page->size());
        }
        page->append(request.get_param_value("end"));
        if (request.get_param_value("chunked") != "1") {
            response.set_content(*page, kText);
            return;
        }
        // The shared pointer keeps the page alive for the provider, which outlives this handler.
        // Each call sends at most 64 KiB from the offset and finishes once the offset reaches the
        // end.
        response.set_chunked_content_provider(kText, [page](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= page->size()) {
                sink.done();
                return true;
            }
            return sink.write(page->data() + offset, std::min<std::size_t>(page->size() - offset, 64 * 1024));
        });
    });
    // A page that never ends, as a broken or hostile website sends it.
    FServer.Get("/endless", [](const Request&, Response& response) {
        // done is never called, so the body goes on in 1024-byte lines until the client leaves.
        // The line is a function-local static, built once and shared by all threads.
        response.set_chunked_content_provider(kText, [](std::size_t, httplib::DataSink& sink) {
            static const std::string line = std::string(1023, 'x') + "\n";
            return sink.write(line.data(), line.size());
        });
    });
}

void TDemoWebsite::AddStallRoute(const std::string& path) {
    const std::string pattern = RegexForPath(path);
    // POST, PUT and PATCH take a reader that is never called, so their bodies stay unread on the
    // socket, where Stall drains them. DELETE is not stalled.
    const auto stall = [this](const Request& request, Response& response, const ContentReader&) {
        Stall(request, response);
    };
    FServer.Get(pattern, [this](const Request& request, Response& response) { Stall(request, response); });
    FServer.Post(pattern, stall);
    FServer.Put(pattern, stall);
    FServer.Patch(pattern, stall);
}

void TDemoWebsite::HandleLoginPost(const Request& request, Response& response) {
    const std::string session = SessionOf(request, response);
    const std::string token = FormField(request, "token");
    const std::string user = FormField(request, "username");
    const std::string password = FormField(request, "password");
    std::string error;
    {
        std::lock_guard lock(FMutex);
        TSession& state = FSessions[session];
        const auto account = FOptions.Accounts.find(user);
        // An expired form is reported before the password is checked. A fresh session without a
        // cookie has no login token, so its form counts as expired.
        if (token.empty() || token != state.LoginToken) {
            error = "Your login form has expired. Please try again.";
        } else if (account == FOptions.Accounts.end() || account->second != password) {
            error = "Wrong user name or password.";
        } else {
            state.User = user;
        }
        // Every attempt replaces the token. A success clears it, so the form cannot log in twice;
        // a failure gets a new one, shown in the form sent back.
        state.LoginToken = error.empty() ? std::string() : NewToken();
        if (!error.empty()) {
            response.set_content(LoginPage(state.LoginToken, error), kHTML);
            return;
        }
    }
    response.set_redirect("/upload");
    response.set_content(MessagePage("Logged in", "Welcome, " + user + "."), kHTML);
}

void TDemoWebsite::HandleUploadPage(const Request& request, Response& response, bool loginRequired) {
    const std::string session = SessionOf(request, response);
    const std::string token = NewToken();
    std::string user;
    {
        std::lock_guard lock(FMutex);
        TSession& state = FSessions[session];
        user = state.User;
        // A visitor who is not logged in is sent to /login, and no upload token is stored for
        // them.
        if (loginRequired && user.empty()) {
            response.set_redirect("/login");
            return;
        }
        state.UploadToken = token;
    }
    response.set_content(UploadPage(loginRequired ? "/upload" : "/open/upload", token, user), kHTML);
}

void TDemoWebsite::HandleUpload(const Request& request, Response& response, const ContentReader& reader,
                                bool loginRequired) {
    // Counts every attempt, including ones refused below.
    ++FUploads;
    // An answer that does not read the whole body must not leave the rest for a next request.
    response.set_header("Connection", "close");
    if (!request.is_multipart_form_data()) {
        Answer(response, 400, "Bad request", "An upload must be sent as multipart/form-data.");
        return;
    }
    unsigned temporary = 0;
    {
        std::lock_guard lock(FMutex);
        // Each upload takes its own number under the lock, so concurrent uploads never share a
        // temporary file.
        temporary = FNextTemporary++;
    }
    TReceivedUpload upload(FOptions.Storage / (".upload-" + std::to_string(temporary)));
    // The library returns 0 when the header is missing, which makes half 0. Then, with DropUpload,
    // the first piece of the file already stops the read. With a Content-Length of 10,000,000, the
    // read stops at 5,000,000 file bytes.
    const std::uint64_t half = request.get_header_value<std::uint64_t>("Content-Length") / 2;
    std::size_t sincePause = 0;
    const bool complete =
        reader([&](const httplib::MultipartFormData& part) { return upload.StartPart(part); },
               [&](const char* data, std::size_t size) {
                   if (!upload.Append(data, size)) {
                       return false;
                   }
                   sincePause += size;
                   if (sincePause >= kPauseEvery) {
                       sincePause = 0;
                       Pause();
                   }
                   // Returning false ends the read without an error from this side.
                   return !(FOptions.DropUpload && upload.FileSize() >= half);
               });
    // With DropUpload the connection is reset whether or not the read finished, so the client
    // never gets an answer.
    if (FOptions.DropUpload) {
        DropConnection(request);
        return;
    }
    if (!complete) {
        Answer(response, 400, "Bad request", "The upload could not be read.");
        return;
    }

    std::string user;
    std::string expectedToken;
    {
        std::lock_guard lock(FMutex);
        // Failures are injected only after a body was read completely, and before the session
        // checks. With FailUploads at 2, the first two complete uploads get a 500 and the third
        // goes on.
        if (FFailuresLeft > 0) {
            --FFailuresLeft;
            Answer(response, 500, "Internal Server Error", "The upload failed. Please try again.");
            return;
        }
        // The session is looked up with find, not SessionOf, so a POST without a known cookie
        // creates nothing and has an empty user and token.
        const auto session = FSessions.find(CookieValue(request, kSessionCookie));
        if (session != FSessions.end()) {
            user = session->second.User;
            expectedToken = session->second.UploadToken;
        }
    }
    if (loginRequired && user.empty()) {
        Answer(response, 403, "Forbidden", "Please log in to upload videos.");
        return;
    }
    // The upload token stays valid until the session's next view of an upload page, and an empty
    // expected token rejects every upload.
    if (expectedToken.empty() || upload.Field("token") != expectedToken) {
        Answer(response, 403, "Forbidden", "The upload form has expired. Please open the upload page again.");
        return;
    }
    if (!upload.HasFile()) {
        Answer(response, 400, "Bad request", "No video file was sent.");
        return;
    }

    std::string id;
    {
        std::lock_guard lock(FMutex);
        // A video number is taken only after every check has passed.
        id = std::to_string(FNextVideo++);
    }
    if (!upload.Keep(FOptions.Storage / id)) {
        Answer(response, 500, "Internal Server Error", "The video could not be stored.");
        return;
    }
    TVideo video{user, upload.FileName(), upload.ContentType(), upload.FileSize(), {}};
    for (const auto& field : upload.Fields) {
        // The token is a form detail, not video data, so it is not kept among the fields.
        if (field.first != "token") {
            video.Fields.push_back(field);
        }
    }
    {
        std::lock_guard lock(FMutex);
        FVideos[id] = std::move(video);
    }
    response.set_redirect("/video/" + id);
    response.set_content(MessagePage("Uploaded", "Your video is stored."), kHTML);
}

// One chunk of a file: a multipart POST with "offset", "filesize", "filename", "filekey" (empty for the
// first chunk) and the chunk as the file part "chunk". The answer names the key and the offset of the
// next chunk ({"upload":{"result":"Continue","offset":N,"filekey":K}}) until the file is whole
// ({"upload":{"result":"Success","filekey":K}}). A chunk at another offset than the bytes stored is
// refused. --fail-uploads answers the first chunks with 500.
void TDemoWebsite::HandleChunk(const Request& request, Response& response, const ContentReader& reader) {
    ++FUploads;
    if (!request.is_multipart_form_data()) {
        AnswerApiError(response, 400, "badrequest", "A chunk must be sent as multipart/form-data.");
        return;
    }
    unsigned temporary = 0;
    {
        std::lock_guard lock(FMutex);
        temporary = FNextTemporary++;
    }
    // The chunk is written to the temporary name plus ".part", renamed by Keep to this name (which
    // closes and flushes it), appended to ".stash-<key>", and then removed.
    const fs::path piece = FOptions.Storage / (".chunk-" + std::to_string(temporary));
    TReceivedUpload chunk(piece.string() + ".part");
    if (!reader([&](const httplib::MultipartFormData& part) { return chunk.StartPart(part); },
                [&](const char* data, std::size_t size) { return chunk.Append(data, size); })) {
        AnswerApiError(response, 400, "badrequest", "The chunk could not be read.");
        return;
    }
    const auto offset = NumberField(chunk.Field("offset"));
    const auto size = NumberField(chunk.Field("filesize"));
    // The checks use the chunk's own file part, so an empty "chunk" part still counts as having a
    // file.
    if (!offset || !size || !chunk.HasFile()) {
        AnswerApiError(response, 400, "badrequest", "A chunk needs offset, filesize and the chunk itself.");
        return;
    }
    // The lock is held to the end, so the offset checks, the append and the update of Stored
    // happen as one step, and two chunks of one file cannot both pass.
    std::lock_guard lock(FMutex);
    // A lost first chunk creates no key, so the client sends offset 0 again without a key.
    if (FFailuresLeft > 0) {
        --FFailuresLeft;
        AnswerApiError(response, 500, "internal", "The chunk was lost. Please send it again.");
        return;
    }
    std::string key = chunk.Field("filekey");
    // A stash is created only for a chunk with no key and offset 0. No key with a later offset
    // looks up "" and is refused as stashfailed.
    if (key.empty() && *offset == 0) {
        key = NewToken();
        FStashes[key] = {0, *size, chunk.Field("filename")};
    }
    const auto stash = FStashes.find(key);
    if (stash == FStashes.end()) {
        AnswerApiError(response, 400, "stashfailed", "No upload has the file key given.");
        return;
    }
    // With Size 10 and Stored 4, a 3-byte chunk at offset 4 is taken, making Stored 7. An offset
    // of 6, a different filesize, or 7 bytes at offset 4 are refused.
    if (*offset != stash->second.Stored || *size != stash->second.Size ||
        stash->second.Stored + chunk.FileSize() > stash->second.Size) {
        AnswerApiError(response, 400, "badoffset",
                       "The chunk does not continue the file at byte " +
                           std::to_string(stash->second.Stored) + ".");
        return;
    }
    // The append runs only after Keep succeeds. The piece is removed either way; when Keep fails,
    // the destructor removes the ".part" file instead.
    const bool stored = chunk.Keep(piece) && AppendFile(piece, FOptions.Storage / (".stash-" + key));
    std::error_code ignored;
    fs::remove(piece, ignored);
    if (!stored) {
        AnswerApiError(response, 500, "internal", "The chunk could not be stored.");
        return;
    }
    stash->second.Stored += chunk.FileSize();
    const bool whole = stash->second.Stored == stash->second.Size;
    // Stored 7 of 10 gives {"upload":{"result":"Continue","offset":7,"filekey":K}}. A file of zero
    // bytes is whole after its first, empty chunk.
    response.set_content(R"({"upload":{"result":")" + std::string(whole ? "Success" : "Continue") + "\"" +
                             (whole ? "" : ",\"offset\":" + std::to_string(stash->second.Stored)) +
                             R"(,"filekey":")" + key + R"("}})",
                         "application/json");
}

// Makes a video of a whole stashed file: a url-encoded POST with "filekey" and "title". Answers
// {"upload":{"result":"Success","video":{"url":..,"page":..}}}.
void TDemoWebsite::HandlePublish(const Request& request, Response& response) {
    const std::string key = FormField(request, "filekey");
    const std::string title = FormField(request, "title");
    std::string id;
    {
        std::lock_guard lock(FMutex);
        const auto stash = FStashes.find(key);
        // Only a stash whose stored bytes equal the announced size can be published.
        if (stash == FStashes.end() || stash->second.Stored != stash->second.Size) {
            AnswerApiError(response, 400, "stashfailed", "No whole file has the file key given.");
            return;
        }
        id = std::to_string(FNextVideo++);
        std::error_code error;
        fs::rename(FOptions.Storage / (".stash-" + key), FOptions.Storage / id, error);
        if (error) {
            AnswerApiError(response, 500, "internal", "The video could not be stored.");
            return;
        }
        // A published video has no uploader and always the type video/mp4, and its only field is
        // the title. Erasing the stash means the key cannot publish twice.
        FVideos[id] = {"", stash->second.FileName, "video/mp4", stash->second.Size, {{"title", title}}};
        FStashes.erase(stash);
    }
    const std::string base = BaseURL(request);
    response.set_content(R"({"upload":{"result":"Success","video":{"url":")" + base + "/watch/" + id +
                             R"(","page":")" + base + "/video/" + id + R"("}}})",
                         "application/json");
}

void TDemoWebsite::HandleVideoPage(const Request& request, Response& response) {
    const std::string id = request.matches[1];
    TVideoPage page;
    {
        std::lock_guard lock(FMutex);
        const auto found = FVideos.find(id);
        if (found == FVideos.end()) {
            Answer(response, 404, "Not Found", "There is no video " + id + ".");
            return;
        }
        const TVideo& video = found->second;
        // The record is copied under the lock and the page is rendered after it is released.
        page = {id,         BaseURL(request), video.User, video.FileName, video.ContentType,
                video.Size, video.Fields};
    }
    response.set_content(VideoPage(page), kHTML);
}

void TDemoWebsite::HandleFile(const Request& request, Response& response) {
    const std::string id = request.matches[1];
    std::string contentType;
    std::uint64_t size = 0;
    {
        std::lock_guard lock(FMutex);
        const auto found = FVideos.find(id);
        if (found == FVideos.end()) {
            Answer(response, 404, "Not Found", "There is no video " + id + ".");
            return;
        }
        contentType =
            found->second.ContentType.empty() ? "application/octet-stream" : found->second.ContentType;
        size = found->second.Size;
    }
    // The stream is opened once and shared by every provider call. The shared pointer keeps it
    // open until the response is done.
    auto file = std::make_shared<std::ifstream>(FOptions.Storage / id, std::ios::binary);
    if (!*file) {
        Answer(response, 500, "Internal Server Error", "The video file cannot be read.");
        return;
    }
    // Streamed in pieces, so that a large video never sits in memory.
    response.set_content_provider(
        size, contentType, [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            char buffer[64 * 1024];
            file->seekg(static_cast<std::streamoff>(offset));
            const auto wanted = static_cast<std::streamsize>(std::min(length, sizeof buffer));
            if (!file->read(buffer, wanted) && file->gcount() == 0) {
                return false;
            }
            return sink.write(buffer, static_cast<std::size_t>(file->gcount()));
        });
}

void TDemoWebsite::HandleEcho(const Request& request, Response& response, const TEchoedBody& body) {
    std::string text = "Request-Method: " + request.method + "\n" + "Request-Target: " + request.target +
                       "\n" + "Request-Version: " + request.version + "\n" +
                       "Request-Peer-Port: " + std::to_string(request.remote_port) + "\n" +
                       "Request-Body-Length: " + std::to_string(body.Length()) + "\n" +
                       "Request-Body-CRC32: " + body.Checksum() + "\n";
    for (const auto& [name, value] : request.headers) {
        // The library records the connection's addresses among the request headers; they are left
        // out so that only headers the client sent are listed.
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT") {
            text += name + ": " + value + "\n";
        }
    }
    // A blank line separates the headers from the body text, which is empty past 1 MiB.
    text += "\n" + body.Text();
    response.set_content(text, kText);
}

void TDemoWebsite::HandleStats(Response& response) {
    std::size_t stored = 0;
    {
        std::lock_guard lock(FMutex);
        stored = FVideos.size();
    }
    // Each atomic counter is read separately, so the lines are not one consistent snapshot. The
    // stored count is read under the lock.
    response.set_content(
        "requests=" + std::to_string(FRequests.load()) + "\nuploads=" + std::to_string(FUploads.load()) +
            "\nstalled=" + std::to_string(FStalled.load()) + "\nstored=" + std::to_string(stored) + "\n",
        kText);
}

void TDemoWebsite::Stall(const Request& request, Response& response) {
    ++FStalled;
    // When the socket is not found, the descriptor is -1 and only the stop event is watched.
    const int descriptor = ConnectionSocket(request);
    // Waits until the client gives up or the website stops; whatever the client still sends is read
    // and thrown away, so that a hang-up is seen.
    pollfd watched[2] = {{descriptor, POLLIN, 0}, {FStopEvent, POLLIN, 0}};
    const nfds_t count = descriptor >= 0 ? 2 : 1;
    // With no socket, poll is given just the second entry, so its revents land in watched[1].
    pollfd* first = descriptor >= 0 ? &watched[0] : &watched[1];
    char scratch[64 * 1024];
    for (;;) {
        // An interrupted wait is retried, and any other poll error ends the stall.
        if (::poll(first, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // A readable stop event ends the stall. Without a socket, poll returns only for that
        // event.
        if (watched[1].revents != 0 || descriptor < 0) {
            break;
        }
        // Incoming bytes are read and discarded. A read of 0 means the client closed, and any
        // error or hang-up flag also ends the wait.
        if ((watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 ||
            ::recv(descriptor, scratch, sizeof scratch, 0) <= 0) {
            break;
        }
    }
    --FStalled;
    response.set_header("Connection", "close");
    // The 503 and Connection: close are set for whatever is left of the exchange; a client that
    // already left never sees them.
    Answer(response, 503, "Service Unavailable", "The website is shutting down.");
}

} // namespace demo
