#include "http/uHTTPWrapper.h"

#include "common/uFileUtils.h"
#include "diagnostics/uDebug.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace quillora {

const std::array<const char*, 21> UserAgents = {
    "Mozilla/5.0 (Windows; U; Windows NT 5.2; en-US; rv:1.8.0.7) Gecko/20060909 Firefox/1.5.0.7",
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.0.7) Gecko/20060909 Firefox/1.5.0.7",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322)",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322; .NET CLR 2.0.50727)",
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; ru; rv:1.8.0.7) Gecko/20060909 Firefox/1.5.0.7",
    "Opera/9.02 (Windows NT 5.1; U; en)",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727)",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; Maxthon; .NET CLR 2.0.50727)",
    "Mozilla/4.0 (compatible; MSIE 7.0b; Windows NT 5.1; .NET CLR 1.1.4322; InfoPath.1; .NET CLR 2.0.50727)",
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; de; rv:1.8.0.7) Gecko/20060909 Firefox/1.5.0.7",
    "Opera/9.01 (Windows NT 5.1; U; en)",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.2; SV1; .NET CLR 1.1.4322)",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322; .NET CLR 2.0.50727; "
    "InfoPath.1)",
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; nl; rv:1.8.0.7) Gecko/20060909 Firefox/1.5.0.7",
    "Opera/9.01 (Windows NT 5.1; U; ru)",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; MRA 4.6 (build 01425); .NET CLR 1.1.4322; .NET "
    "CLR "
    "2.0.50727)",
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; tr; rv:1.8.0.7) Gecko/20060909 Firefox/1.5.0.7",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; .NET CLR 1.1.4322)",
};

EHTTPError::EHTTPError(const std::string& message, long status)
    : std::runtime_error(message), FStatus(status) {}

namespace {

const std::string kAbortedText = "Request aborted";
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kStallSeconds = 120;
// curl_multi_poll waits at most this long before curl looks at its own timers; Abort wakes it at once.
constexpr int kPollMilliseconds = 1000;

struct TCurlMimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct TCurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using TCurlMime = std::unique_ptr<curl_mime, TCurlMimeDeleter>;

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw EHTTPError("The HTTP library could not be initialised");
        }
    });
}

std::string PickUserAgent() {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    std::lock_guard lock(mutex);
    return UserAgents[std::uniform_int_distribution<std::size_t>(0, UserAgents.size() - 1)(generator)];
}

void Check(CURLcode code) {
    if (code != CURLE_OK) {
        throw EHTTPError(curl_easy_strerror(code));
    }
}

void Check(CURLMcode code) {
    if (code != CURLM_OK) {
        throw EHTTPError(curl_multi_strerror(code));
    }
}

std::string SpacesToPercent20(const std::string& url) {
    std::string out;
    for (const char c : url) {
        out += c == ' ' ? std::string("%20") : std::string(1, c);
    }
    return out;
}

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The target of a Location header, made absolute against the address that answered with it.
std::string ResolveLocation(const std::string& base, const std::string& location) {
    const unsigned flags = CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME;
    std::unique_ptr<CURLU, TCurlUrlDeleter> url(curl_url());
    char* resolved = nullptr;
    if (url && curl_url_set(url.get(), CURLUPART_URL, base.c_str(), flags) == CURLUE_OK &&
        curl_url_set(url.get(), CURLUPART_URL, location.c_str(), flags) == CURLUE_OK &&
        curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) == CURLUE_OK) {
        std::string result = resolved;
        curl_free(resolved);
        return result;
    }
    return location;
}

// libcurl before 8.8.0 percent-decodes the proxy user name and password set on their own; encoding them
// first lets a "%" in them arrive as typed.
std::string ProxyCredential(CURL* easy, const std::string& text) {
    if (curl_version_info(CURLVERSION_NOW)->version_num >= 0x080800) {
        return text;
    }
    std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(easy, text.c_str(), static_cast<int>(text.size())), &curl_free);
    if (!escaped) {
        throw EHTTPError("Cannot prepare the proxy credentials");
    }
    return escaped.get();
}

// A file part reads from a descriptor opened once, so what is checked is what is sent. Opening never
// waits, and only a regular file is sent: a pipe or a device named in its place would block the upload
// or send without end.
int OpenRegularFile(const std::string& path, curl_off_t& size) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        throw EHTTPError("Cannot open file \"" + path + "\": " + std::strerror(errno));
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throw EHTTPError("Cannot send \"" + path +
                         "\": it is not a regular file (a pipe, a device or a folder); " +
                         "only regular files are uploaded");
    }
    size = status.st_size;
    return descriptor;
}

struct TFilePart {
    int Descriptor;
};

void AddFileData(curl_mimepart* mimePart, const std::string& path) {
    curl_off_t fileSize = 0;
    auto file = std::make_unique<TFilePart>(TFilePart{OpenRegularFile(path, fileSize)});
    const auto onRead = +[](char* buffer, std::size_t size, std::size_t count, void* user) -> std::size_t {
        const int descriptor = static_cast<TFilePart*>(user)->Descriptor;
        for (;;) {
            const ssize_t read = ::read(descriptor, buffer, size * count);
            if (read >= 0) {
                return static_cast<std::size_t>(read);
            }
            if (errno != EINTR) {
                return CURL_READFUNC_ABORT;
            }
        }
    };
    const auto onSeek = +[](void* user, curl_off_t offset, int origin) -> int {
        return ::lseek(static_cast<TFilePart*>(user)->Descriptor, offset, origin) < 0 ? CURL_SEEKFUNC_FAIL
                                                                                      : CURL_SEEKFUNC_OK;
    };
    const auto onFree = +[](void* user) {
        const auto* part = static_cast<TFilePart*>(user);
        ::close(part->Descriptor);
        delete part;
    };
    if (curl_mime_data_cb(mimePart, fileSize, onRead, onSeek, onFree, file.get()) != CURLE_OK) {
        ::close(file->Descriptor);
        throw EHTTPError("Cannot build the multipart body");
    }
    file.release();
    // The name a browser sends: the file's own name without its folder.
    Check(curl_mime_filename(mimePart, path.substr(path.find_last_of('/') + 1).c_str()));
}

TCurlMime BuildMime(CURL* easy, const TMultipartFormData& form) {
    TCurlMime mime(curl_mime_init(easy));
    if (!mime) {
        throw EHTTPError("Cannot build the multipart body");
    }
    for (const auto& part : form.Parts()) {
        curl_mimepart* mimePart = curl_mime_addpart(mime.get());
        if (mimePart == nullptr) {
            throw EHTTPError("Cannot build the multipart body");
        }
        Check(curl_mime_name(mimePart, part.Name.c_str()));
        if (part.IsFile) {
            AddFileData(mimePart, part.Value);
            Check(curl_mime_type(mimePart, ContentTypeForFileName(part.Value).c_str()));
        } else {
            Check(curl_mime_data(mimePart, part.Value.data(), part.Value.size()));
        }
    }
    return mime;
}

// Swallows what is written to it: the connection test wants the request, not the page.
class TDiscardBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

} // namespace

struct THTTPWrapper::TRequest {
    enum TKind { rkGet, rkPostURLEncoded, rkPostMultipart };
    TKind Kind = rkGet;
    std::string URL;
    const std::string* Body = nullptr;
    const TMultipartFormData* Form = nullptr;
};

// What one exchange on the wire has seen so far, and the progress it has reported.
struct THTTPWrapper::TTransfer {
    TTransfer(THTTPWrapper& session, const TBodySink& sink, CURL* easy)
        : Session(session), Sink(sink), Easy(easy) {}

    THTTPWrapper& Session;
    const TBodySink& Sink;
    CURL* Easy;

    long Status = 0;
    std::string StatusLine;
    std::string Location;
    std::exception_ptr Failure; // thrown inside a callback, rethrown once curl has returned

    bool UploadSeen = false;
    bool UploadReported = false;
    std::int64_t UploadTotal = 0;
    std::int64_t UploadDone = 0;
    bool DownloadSeen = false;
    std::int64_t Received = 0;

    bool IsRedirect() const { return !Location.empty() && Status != 304; }

    // Memory stays bounded whatever a website sends: a body over the session's limit ends the transfer.
    void CheckBodySize(std::uint64_t size) const {
        const std::uint64_t limit = Session.MaxBodySize();
        if (size > limit) {
            throw EHTTPError("The answer is larger than the limit of " + std::to_string(limit) + " bytes");
        }
    }

    bool DiscardsBody() const { return IsRedirect() || Status >= 400; }

    // Every interim or final response starts with its status line and forgets the one before.
    void Header(std::string_view line) {
        line = Trimmed(line);
        if (line.starts_with("HTTP/")) {
            StatusLine = line;
            Location.clear();
            Status = 0;
            const auto space = line.find(' ');
            if (space != std::string_view::npos) {
                std::from_chars(line.data() + space + 1, line.data() + line.size(), Status);
            }
            return;
        }
        const auto colon = line.find(':');
        if (colon != std::string_view::npos &&
            SameTextAscii(std::string(line.substr(0, colon)), "location")) {
            Location = Trimmed(line.substr(colon + 1));
        }
    }

    void Body(const char* data, std::size_t size) {
        if (DiscardsBody()) {
            return;
        }
        if (!DownloadSeen) {
            // The request body is out once the answer arrives; its last steps come first.
            CheckUpload();
            DownloadSeen = true;
            curl_off_t length = -1;
            curl_easy_getinfo(Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            CheckBodySize(length > 0 ? static_cast<std::uint64_t>(length) : 0);
            Begin(length > 0 ? length : 0);
        }
        CheckBodySize(static_cast<std::uint64_t>(Received) + size);
        Sink(data, size);
        Received += static_cast<std::int64_t>(size);
        Progress(Received);
    }

    // Reports every step of kProgressStep bytes of the request body that curl has sent, then the rest,
    // then the end. Bodies of at most one step report nothing.
    void CheckUpload() {
        curl_off_t total = -1;
        curl_off_t sent = 0;
        curl_easy_getinfo(Easy, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &total);
        curl_easy_getinfo(Easy, CURLINFO_SIZE_UPLOAD_T, &sent);
        if (!UploadSeen) {
            if (total <= 0) {
                return;
            }
            UploadSeen = true;
            UploadTotal = total;
            UploadReported = Session.ReportProgress() && UploadTotal > kProgressStep;
            if (UploadReported) {
                Begin(UploadTotal);
            }
        }
        if (!UploadReported || UploadDone == UploadTotal) {
            return;
        }
        while (UploadDone < UploadTotal && std::min(UploadDone + kProgressStep, UploadTotal) <= sent) {
            UploadDone = std::min(UploadDone + kProgressStep, UploadTotal);
            Progress(UploadDone);
        }
        if (UploadDone == UploadTotal) {
            End();
        }
    }

    void Finished() {
        CheckUpload();
        if (DownloadSeen) {
            End();
        }
    }

    // Notifications reach the session only while it reports progress.
    void Begin(std::int64_t total) {
        if (Session.ReportProgress()) {
            Session.WorkBegin(total);
        }
    }
    void Progress(std::int64_t count) {
        if (Session.ReportProgress()) {
            Session.Work(count);
        }
    }
    void End() {
        if (Session.ReportProgress()) {
            Session.WorkEnd();
        }
    }
};

namespace {

// curl calls these from inside C code: nothing may be thrown through it.
template <typename TTransferType, typename TAction>
bool Guarded(TTransferType& transfer, TAction action) {
    try {
        action();
        return true;
    } catch (...) {
        transfer.Failure = std::current_exception();
        return false;
    }
}

} // namespace

void THTTPWrapper::Configure() {
    CURL* easy = FEasy.get();
    const auto onHeader = +[](char* data, std::size_t size, std::size_t count, void* user) -> std::size_t {
        auto& t = *static_cast<TTransfer*>(user);
        return Guarded(t, [&] { t.Header(std::string_view(data, size * count)); }) ? size * count : 0;
    };
    const auto onBody = +[](char* data, std::size_t size, std::size_t count, void* user) -> std::size_t {
        auto& t = *static_cast<TTransfer*>(user);
        return Guarded(t, [&] { t.Body(data, size * count); }) ? size * count : 0;
    };
    const auto onProgress = +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
        auto& t = *static_cast<TTransfer*>(user);
        return Guarded(t, [&] { t.CheckUpload(); }) ? 0 : 1;
    };

    Check(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, FErrorText));
    Check(curl_easy_setopt(easy, CURLOPT_USERAGENT, FUserAgent.c_str()));
    // The cookie engine with no file to read: the handle keeps the cookies for the session's lifetime.
    Check(curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""));
    Check(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
    Check(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    Check(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds));
    Check(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L));
    Check(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStallSeconds));
    Check(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader));
    Check(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody));
    Check(curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress));
    Check(curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L));
    // Other trusted certificates come, as for OpenSSL itself, from SSL_CERT_FILE or SSL_CERT_DIR; the
    // certificate is always verified against them.
    if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
        Check(curl_easy_setopt(easy, CURLOPT_CAINFO, file));
    }
    if (const char* folder = std::getenv("SSL_CERT_DIR"); folder != nullptr && *folder != '\0') {
        Check(curl_easy_setopt(easy, CURLOPT_CAPATH, folder));
    }

    if (FConnection.Mode == cmProxy && !FConnection.ProxyHost.empty()) {
        Check(curl_easy_setopt(easy, CURLOPT_PROXY, FConnection.ProxyHost.c_str()));
        Check(curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP)));
        if (FConnection.ProxyPort > 0) {
            Check(curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(FConnection.ProxyPort)));
        }
        // The chosen proxy serves every address, whatever no_proxy says.
        Check(curl_easy_setopt(easy, CURLOPT_NOPROXY, ""));
        if (!FConnection.ProxyUsername.empty()) {
            Check(curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC)));
            const std::string user = ProxyCredential(easy, FConnection.ProxyUsername);
            const std::string password = ProxyCredential(easy, FConnection.ProxyPassword);
            Check(curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, user.c_str()));
            Check(curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, password.c_str()));
        }
    } else {
        // Direct means direct: no proxy from the environment either.
        Check(curl_easy_setopt(easy, CURLOPT_PROXY, ""));
    }
}

// Every option that differs between requests is set here for each one. The handle is never reset: that
// would switch the cookie engine off, and libcurl 7.88 loses memory re-enabling it after a reset.
void THTTPWrapper::Send(const TRequest& request, const TBodySink& sink) {
    if (FAborted.load()) {
        throw EHTTPError(kAbortedText);
    }
    if (FHttpsOnly && !IsHttpsURL(request.URL)) {
        throw EHTTPError("Refused the address \"" + request.URL + "\": only HTTPS is allowed here");
    }
    CURL* easy = FEasy.get();
    FErrorText[0] = '\0';
    TTransfer transfer(*this, sink, easy);
    Check(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, FHttpsOnly ? "https" : "http,https"));
    Check(curl_easy_setopt(easy, CURLOPT_URL, request.URL.c_str()));
    Check(curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer));
    Check(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer));
    Check(curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer));

    TCurlMime mime;
    if (request.Kind == TRequest::rkGet) {
        Check(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L));
        Check(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_NONE)));
        Check(curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 0L));
        Check(curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 0L));
    } else {
        if (request.Kind == TRequest::rkPostURLEncoded) {
            Check(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                   static_cast<curl_off_t>(request.Body->size())));
            Check(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.Body->data()));
        } else {
            mime = BuildMime(easy, *request.Form);
            Check(curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime.get()));
        }
        Check(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0)));
        Check(curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L));
        Check(curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L));
    }

    RunTransfer(transfer);
    if (transfer.IsRedirect()) {
        TakeRedirect(transfer, request.URL);
    } else if (transfer.Status >= 400) {
        throw EHTTPError(transfer.StatusLine, transfer.Status);
    }
}

void THTTPWrapper::RunTransfer(TTransfer& transfer) {
    CURLM* multi = FMulti.get();
    CURL* easy = FEasy.get();
    Check(curl_multi_add_handle(multi, easy));
    // However this ends, the handle leaves the multi handle again, which closes a connection broken off
    // midway.
    struct TDetach {
        CURLM* Multi;
        CURL* Easy;
        ~TDetach() { curl_multi_remove_handle(Multi, Easy); }
    } detach{multi, easy};

    for (;;) {
        int running = 0;
        Check(curl_multi_perform(multi, &running));
        if (running == 0) {
            break;
        }
        if (FAborted.load()) {
            throw EHTTPError(kAbortedText);
        }
        Check(curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr));
    }
    CURLcode result = CURLE_OK;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE) {
            result = message->data.result;
        }
    }
    if (transfer.Failure) {
        std::rethrow_exception(transfer.Failure);
    }
    if (result != CURLE_OK) {
        throw EHTTPError(FErrorText[0] != '\0' ? std::string(FErrorText) : curl_easy_strerror(result));
    }
    transfer.Finished();
    if (transfer.Failure) {
        std::rethrow_exception(transfer.Failure);
    }
}

void THTTPWrapper::TakeRedirect(const TTransfer& transfer, const std::string& url) {
    const std::string target = ResolveLocation(url, transfer.Location);
    if (FRedirectHops >= kMaxRedirects) {
        throw EHTTPError("Too many redirects: more than " + std::to_string(kMaxRedirects) + ", the last to " +
                         target);
    }
    if (FHttpsOnly && !IsHttpsURL(target)) {
        throw EHTTPError("Refused the redirect from \"" + url + "\" to \"" + target +
                         "\": only HTTPS is allowed here");
    }
    ++FRedirectHops;
    DebugLog("THTTPWrapper.IdHTTPRedirect FRedirectTo " + target);
    FRedirectTo = target;
    FRedirected = true;
}

THTTPWrapper::THTTPWrapper() : FUserAgent(PickUserAgent()), FConnection(GetConnectionSettings()) {
    InitCurlOnce();
    FMulti.reset(curl_multi_init());
    FEasy.reset(curl_easy_init());
    if (!FMulti || !FEasy) {
        throw EHTTPError("Cannot create an HTTP session");
    }
    Configure();
    DebugLog("THTTPWrapper.Create");
}

THTTPWrapper::~THTTPWrapper() = default;

bool THTTPWrapper::Get(const std::string& url, bool ignoreErrors, std::string& page) {
    FRedirectHops = 0;
    page = GetPage(url, ignoreErrors);
    return true;
}

bool THTTPWrapper::Get(const std::string& url, bool ignoreErrors, std::vector<std::string>& lines) {
    std::string page;
    Get(url, ignoreErrors, page);
    lines = SplitLines(page);
    return true;
}

void THTTPWrapper::FollowRedirects(std::string url, bool ignoreErrors, const TBodySink& sink) {
    for (;;) {
        const std::string address = SpacesToPercent20(url);
        DebugLog("THTTPWrapper.Get  " + address);
        try {
            Send({TRequest::rkGet, address}, sink);
        } catch (const EHTTPError& error) {
            if (!ignoreErrors) {
                throw;
            }
            DebugLog(error.what());
        }
        if (!FRedirected) {
            return;
        }
        FRedirected = false;
        url = FRedirectTo;
    }
}

void THTTPWrapper::AppendToPage(std::string& page, const char* data, std::size_t size) const {
    // A page grows into the room its stated length (already within the limit) asks for, so that it
    // never stands in memory twice while it grows.
    curl_off_t length = -1;
    if (page.empty() &&
        curl_easy_getinfo(FEasy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0) {
        page.reserve(static_cast<std::size_t>(length));
    }
    page.append(data, size);
}

std::string THTTPWrapper::GetPage(const std::string& url, bool ignoreErrors) {
    std::string page;
    FollowRedirects(url, ignoreErrors,
                    [&](const char* data, std::size_t size) { AppendToPage(page, data, size); });
    DebugLog("THTTPWrapper.Get  Received " + std::to_string(CountLines(page)));
    return page;
}

bool THTTPWrapper::GetToStream(const std::string& url, bool ignoreErrors, std::ostream& stream) {
    FRedirectHops = 0;
    std::uint64_t written = 0;
    FollowRedirects(url, ignoreErrors, [&](const char* data, std::size_t size) {
        if (!stream.write(data, static_cast<std::streamsize>(size))) {
            throw EHTTPError("Cannot store the data received from " + SpacesToPercent20(url));
        }
        written += size;
    });
    DebugLog("THTTPWrapper.Get  Received " + std::to_string(written));
    return true;
}

bool THTTPWrapper::PostURLEncoded(const std::string& url, const std::string& query, std::string& page) {
    DebugLog("THTTPWrapper.Post URLEncoded  " + url);
    DebugLog("PostQuery: " + query);
    FRedirectHops = 0;
    const std::string body = BuildURLEncodedBody(query);
    std::string received;
    bool result = true;
    try {
        TRequest request{TRequest::rkPostURLEncoded, SpacesToPercent20(url)};
        request.Body = &body;
        Send(request, [&](const char* data, std::size_t size) { AppendToPage(received, data, size); });
    } catch (const EHTTPError& error) {
        DebugLog(error.what());
        result = false;
    }
    DebugLog("THTTPWrapper.Post URLEncoded " + std::to_string(received.size()));
    FinishPost("THTTPWrapper.Post URLEncoded WasRedirectedTo ", std::move(received), page);
    return result;
}

bool THTTPWrapper::PostURLEncoded(const std::string& url, const std::string& query,
                                  std::vector<std::string>& lines) {
    std::string page;
    const bool result = PostURLEncoded(url, query, page);
    lines = SplitLines(page);
    return result;
}

bool THTTPWrapper::PostMultiform(const std::string& url, const TMultipartFormData& body, std::string& page) {
    DebugLog("THTTPWrapper.Post Multiform  " + url);
    FRedirectHops = 0;
    std::string received;
    try {
        TRequest request{TRequest::rkPostMultipart, SpacesToPercent20(url)};
        request.Form = &body;
        Send(request, [&](const char* data, std::size_t size) { AppendToPage(received, data, size); });
    } catch (const EHTTPError& error) {
        DebugLog(error.what());
        throw;
    }
    DebugLog("THTTPWrapper.Post Multiform " + std::to_string(received.size()));
    FinishPost("THTTPWrapper.Post Multiform WasRedirectedTo ", std::move(received), page);
    return true;
}

bool THTTPWrapper::PostMultiform(const std::string& url, const TMultipartFormData& body,
                                 std::vector<std::string>& lines) {
    std::string page;
    PostMultiform(url, body, page);
    lines = SplitLines(page);
    return true;
}

void THTTPWrapper::FinishPost(const std::string& redirectLogText, std::string received, std::string& page) {
    if (FRedirected) {
        DebugLog(redirectLogText + FRedirectTo);
        FRedirected = false;
        page = GetPage(FRedirectTo, true);
    } else {
        page = std::move(received);
    }
}

void THTTPWrapper::Abort() {
    FAborted.store(true);
    curl_multi_wakeup(FMulti.get());
}

void THTTPWrapper::WorkBegin(std::int64_t count) {
    // A body of unknown size reports nothing, not figures against an earlier transfer's size.
    FTotal = count > 0 ? count : 0;
    FDone = 0;
}

void THTTPWrapper::WorkEnd() {
    FDone = 0;
    FTotal = 0;
}

void THTTPWrapper::Work(std::int64_t count) {
    if (FTotal == 0) {
        return;
    }
    FDone = count;
    if (OnProgress) {
        OnProgress(*this, FDone, FTotal);
    }
    if (FDone >= FTotal) {
        SetReportProgress(false);
    }
}

std::string TWebOrigin::Text() const {
    return Scheme + "://" + Host + ":" + std::to_string(Port);
}

std::optional<TWebOrigin> OriginOf(const std::string& url) {
    // The flags with which libcurl reads the address of a request.
    const unsigned flags = CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME;
    std::unique_ptr<CURLU, TCurlUrlDeleter> parsed(curl_url());
    if (!parsed ||
        curl_url_set(parsed.get(), CURLUPART_URL, SpacesToPercent20(url).c_str(), flags) != CURLUE_OK) {
        return std::nullopt;
    }
    const auto part = [&](CURLUPart which, unsigned getFlags) -> std::optional<std::string> {
        char* text = nullptr;
        if (curl_url_get(parsed.get(), which, &text, getFlags) != CURLUE_OK) {
            return std::nullopt;
        }
        std::string result = text;
        curl_free(text);
        return AsciiLower(result);
    };
    const auto scheme = part(CURLUPART_SCHEME, 0);
    const auto host = part(CURLUPART_HOST, 0);
    const auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || (*scheme != "http" && *scheme != "https") || !host || !port) {
        return std::nullopt;
    }
    return TWebOrigin{*scheme, *host, std::stol(*port)};
}

bool IsHttpsURL(const std::string& url) {
    return AsciiLower(url.substr(0, 8)) == "https://";
}

bool TestConnection(const std::string& address) {
    THTTPWrapper session;
    return TestConnection(session, address);
}

bool TestConnection(THTTPWrapper& session, const std::string& address) {
    try {
        TDiscardBuffer discard;
        std::ostream body(&discard);
        session.GetToStream(address, false, body);
        return true;
    } catch (const EHTTPError& error) {
        DebugLog(error.what());
        return false;
    }
}

} // namespace quillora
