#include "http/uHTTPWrapper.h"

#include "common/uFileUtils.h"
#include "diagnostics/uDebug.h"
#include "http/uUploadRate.h"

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
struct TCurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TCurlMime = std::unique_ptr<curl_mime, TCurlMimeDeleter>;
using TCurlHeaders = std::unique_ptr<curl_slist, TCurlListDeleter>;
using TBody = THTTPRequest::TBody;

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

// A byte range of a regular file, read from the one descriptor that was checked and never read whole.
// Every read waits for the upload speed limit first.
class TFileRange {
public:
    TFileRange(const std::string& path, std::int64_t offset, std::int64_t length,
               const std::atomic<bool>& aborted)
        : FAborted(aborted) {
        if (offset < 0 || length < -1) {
            throw EHTTPError("Cannot send a part of \"" + path + "\" from byte " + std::to_string(offset) +
                             " of length " + std::to_string(length) +
                             ": the first byte must be 0 or more, the length 0 or more or -1 for the rest "
                             "of the file");
        }
        curl_off_t size = 0;
        FDescriptor = OpenRegularFile(path, size);
        if (offset > size || (length >= 0 && length > size - offset)) {
            ::close(FDescriptor);
            throw EHTTPError("Cannot send " +
                             (length < 0 ? std::string("the rest") : std::to_string(length) + " bytes") +
                             " of \"" + path + "\" from byte " + std::to_string(offset) +
                             ": the file holds only " + std::to_string(size) + " bytes");
        }
        FOffset = offset;
        FLength = length < 0 ? size - offset : length;
    }
    ~TFileRange() { ::close(FDescriptor); }
    TFileRange(const TFileRange&) = delete;
    TFileRange& operator=(const TFileRange&) = delete;

    std::int64_t Length() const { return FLength; }

    // As a read callback of curl: the bytes read, 0 at the end of the range, CURL_READFUNC_ABORT once the
    // session is aborted or when the file has shrunk or cannot be read.
    std::size_t Read(char* buffer, std::size_t wanted) {
        const auto left = static_cast<std::size_t>(FLength - FPosition);
        if (left == 0) {
            return 0;
        }
        const std::size_t allowed = TakeUploadAllowance(std::min(wanted, left), FAborted);
        if (allowed == 0) {
            return CURL_READFUNC_ABORT;
        }
        for (;;) {
            const ssize_t read = ::pread(FDescriptor, buffer, allowed, FOffset + FPosition);
            if (read > 0) {
                FPosition += read;
                return static_cast<std::size_t>(read);
            }
            if (read == 0 || errno != EINTR) {
                return CURL_READFUNC_ABORT;
            }
        }
    }

    // curl seeks back to send the body again, always from the start of the range.
    int Seek(curl_off_t offset, int origin) {
        if (origin != SEEK_SET || offset < 0 || offset > FLength) {
            return CURL_SEEKFUNC_FAIL;
        }
        FPosition = offset;
        return CURL_SEEKFUNC_OK;
    }

private:
    const std::atomic<bool>& FAborted;
    int FDescriptor = -1;
    std::int64_t FOffset = 0;
    std::int64_t FLength = 0;
    std::int64_t FPosition = 0;
};

std::size_t ReadFileRange(char* buffer, std::size_t size, std::size_t count, void* range) {
    return static_cast<TFileRange*>(range)->Read(buffer, size * count);
}

int SeekFileRange(void* range, curl_off_t offset, int origin) {
    return static_cast<TFileRange*>(range)->Seek(offset, origin);
}

void AddFileData(curl_mimepart* mimePart, const TMultipartFormData::TPart& part,
                 const std::atomic<bool>& aborted) {
    auto range = std::make_unique<TFileRange>(part.Value, part.Offset, part.Length, aborted);
    const auto onFree = +[](void* user) { delete static_cast<TFileRange*>(user); };
    Check(curl_mime_data_cb(mimePart, range->Length(), ReadFileRange, SeekFileRange, onFree, range.get()));
    range.release();
    // The name a browser sends: the file's own name without its folder.
    Check(curl_mime_filename(mimePart, part.Value.substr(part.Value.find_last_of('/') + 1).c_str()));
}

TCurlMime BuildMime(CURL* easy, const TMultipartFormData& form, const std::atomic<bool>& aborted) {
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
            AddFileData(mimePart, part, aborted);
            Check(curl_mime_type(mimePart, ContentTypeForFileName(part.Value).c_str()));
        } else {
            Check(curl_mime_data(mimePart, part.Value.data(), part.Value.size()));
        }
    }
    return mime;
}

bool IsTokenCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A method or a header name: one word of the characters HTTP allows there.
bool IsHTTPToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenCharacter);
}

// A line break or a NUL in a header value would end the header, or the request, early.
bool IsSafeHeaderValue(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

const std::string kTokenCharacters = "letters, digits and !#$%&'*+-.^_`|~";

void CheckHeader(const THTTPHeader& header) {
    if (!IsHTTPToken(header.Name)) {
        throw EHTTPError("The request header name \"" + header.Name +
                         "\" is not valid: a header name is one word of " + kTokenCharacters);
    }
    if (IsHeaderOwnedByHTTPLayer(header.Name)) {
        throw EHTTPError("The request header \"" + header.Name +
                         "\" is set by the HTTP layer itself; remove it from the request");
    }
    if (!IsSafeHeaderValue(header.Value)) {
        throw EHTTPError("The value of the request header \"" + header.Name +
                         "\" holds a line break or a NUL byte; remove them from the value");
    }
}

// Everything that would make a request go out other than written is refused before it is sent.
void CheckRequest(const THTTPRequest& request) {
    if (!IsHTTPToken(request.Method)) {
        throw EHTTPError("The request method \"" + request.Method +
                         "\" is not valid: a method is one word of " + kTokenCharacters);
    }
    for (const THTTPHeader& header : request.Headers) {
        CheckHeader(header);
    }
    if (!IsSafeHeaderValue(request.ContentType)) {
        throw EHTTPError(
            "The content type of the request holds a line break or a NUL byte; remove them from it");
    }
    if (request.Method == "HEAD" && request.BodyKind != TBody::None) {
        throw EHTTPError("A HEAD request cannot send a body; send it without one");
    }
    if (request.BodyKind == TBody::Form && request.Form == nullptr) {
        throw EHTTPError("A multipart request needs its form");
    }
}

void AppendHeader(TCurlHeaders& headers, const std::string& line) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr) {
        throw EHTTPError("Cannot build the request headers");
    }
    static_cast<void>(headers.release());
    headers.reset(grown);
}

TCurlHeaders BuildHeaderList(const THTTPRequest& request, bool withScriptHeaders) {
    TCurlHeaders headers;
    // Without this curl waits up to a second for "100 Continue" before a large body.
    AppendHeader(headers, "Expect:");
    if (request.BodyKind != TBody::Form) {
        // "Content-Type:" with nothing after it keeps curl from giving a text body a form's type.
        AppendHeader(headers,
                     "Content-Type:" + (request.ContentType.empty() ? "" : " " + request.ContentType));
    }
    if (withScriptHeaders) {
        for (const THTTPHeader& header : request.Headers) {
            // curl reads "Name:" with nothing after it as "leave out your own Name"; "Name;" sends it empty.
            AppendHeader(headers, Trimmed(header.Value).empty() ? header.Name + ";"
                                                                : header.Name + ": " + header.Value);
        }
    }
    return headers;
}

// The handle keeps what the request before set; every option that picks a method or a body is set back
// first, so that nothing of one request reaches the next one.
void ResetMethodAndBody(CURL* easy) {
    Check(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr)));
    Check(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, static_cast<void*>(nullptr)));
    Check(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1)));
    Check(curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L));
    Check(curl_easy_setopt(easy, CURLOPT_NOBODY, 0L));
    Check(curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1)));
    Check(curl_easy_setopt(easy, CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr)));
    Check(curl_easy_setopt(easy, CURLOPT_READDATA, static_cast<void*>(nullptr)));
    Check(curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, static_cast<curl_seek_callback>(nullptr)));
    Check(curl_easy_setopt(easy, CURLOPT_SEEKDATA, static_cast<void*>(nullptr)));
}

void SetTextBody(CURL* easy, const std::string& text) {
    Check(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(text.size())));
    Check(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, text.data()));
}

// POST, PUT and PATCH without a body still send "Content-Length: 0": servers refuse them without a length.
bool SendsEmptyBody(const std::string& method) {
    return method == "POST" || method == "PUT" || method == "PATCH";
}

// Sets how curl sends the request's body and returns the method curl then names in the request line.
std::string_view SetBody(CURL* easy, const THTTPRequest& request, curl_mime* mime, TFileRange* range) {
    static const std::string kNoText;
    switch (request.BodyKind) {
    case TBody::Text:
        SetTextBody(easy, request.Text);
        return "POST";
    case TBody::FileRange:
        Check(curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L));
        Check(curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(range->Length())));
        Check(curl_easy_setopt(easy, CURLOPT_READFUNCTION, ReadFileRange));
        Check(curl_easy_setopt(easy, CURLOPT_READDATA, range));
        Check(curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, SeekFileRange));
        Check(curl_easy_setopt(easy, CURLOPT_SEEKDATA, range));
        return "PUT";
    case TBody::Form:
        Check(curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime));
        return "POST";
    case TBody::None:
        break;
    }
    if (request.Method == "HEAD") {
        // The answer to a HEAD names the length of a body that never comes.
        Check(curl_easy_setopt(easy, CURLOPT_NOBODY, 1L));
        return "HEAD";
    }
    if (SendsEmptyBody(request.Method)) {
        SetTextBody(easy, kNoText);
        return "POST";
    }
    Check(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L));
    return "GET";
}

bool IsRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Swallows what is written to it: the connection test wants the request, not the page.
class TDiscardBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

} // namespace

// One request on the wire: what is sent, where, and in which form.
struct THTTPWrapper::TRequest {
    const THTTPRequest& What;
    // What.URL with blanks as "%20", or the target of a redirect.
    std::string URL;
    // Get, PostURLEncoded and PostMultiform keep the wire form they have always had: no headers of their
    // own, posts as HTTP/1.0 on a fresh connection, a Location taken whatever the status, error bodies
    // dropped.
    bool Classic = false;
    // False once a redirect has left the origin of What.URL: the request's headers stay behind.
    bool SendsHeaders = true;

    // Whether an answer with this status and a Location is a redirect to take.
    bool TakesRedirect(long status) const {
        if (Classic) {
            return status != 304;
        }
        return What.FollowRedirects && (What.Method == "GET" || What.Method == "HEAD") &&
               IsRedirectStatus(status);
    }
};

// What one exchange on the wire has seen so far, and the progress it has reported.
struct THTTPWrapper::TTransfer {
    TTransfer(THTTPWrapper& session, const TRequest& request, const TBodySink& sink, CURL* easy)
        : Session(session), Request(request), Sink(sink), Easy(easy) {}

    THTTPWrapper& Session;
    const TRequest& Request;
    const TBodySink& Sink;
    CURL* Easy;

    long Status = 0;
    std::string StatusLine;
    std::string Location;
    std::vector<THTTPHeader> Headers; // of the answer, kept for an exchange only
    std::size_t HeaderBytes = 0;
    std::exception_ptr Failure; // thrown inside a callback, rethrown once curl has returned

    bool UploadSeen = false;
    bool UploadReported = false;
    std::int64_t UploadTotal = 0;
    std::int64_t UploadDone = 0;
    bool DownloadSeen = false;
    std::int64_t Received = 0;

    bool IsRedirect() const { return !Location.empty() && Request.TakesRedirect(Status); }

    // Memory stays bounded whatever a website sends: a body over the session's limit ends the transfer.
    void CheckBodySize(std::uint64_t size) const {
        const std::uint64_t limit = Session.MaxBodySize();
        if (size > limit) {
            throw EHTTPError("The answer is larger than the limit of " + std::to_string(limit) + " bytes");
        }
    }

    bool DiscardsBody() const { return IsRedirect() || (Request.Classic && Status >= 400); }

    // A body sent as one chunk of a larger whole reports that whole; the answer then reports nothing, so
    // that the figures stay the whole's.
    bool ReportsAnswer() const { return Request.What.ProgressTotal == 0; }

    // Every interim or final response starts with its status line and forgets the one before.
    void Header(std::string_view raw) {
        const std::string_view line = Trimmed(raw);
        if (line.starts_with("HTTP/")) {
            StatusLine = line;
            Location.clear();
            Headers.clear();
            HeaderBytes = 0;
            Status = 0;
            const auto space = line.find(' ');
            if (space != std::string_view::npos) {
                std::from_chars(line.data() + space + 1, line.data() + line.size(), Status);
            }
            return;
        }
        if (!Request.Classic) {
            KeepHeader(raw, line);
        }
        const auto colon = line.find(':');
        if (colon != std::string_view::npos &&
            SameTextAscii(std::string(line.substr(0, colon)), "location")) {
            Location = Trimmed(line.substr(colon + 1));
        }
    }

    // Memory stays bounded whatever a website sends: too many headers end the transfer.
    void KeepHeader(std::string_view raw, std::string_view line) {
        if (line.empty()) {
            return;
        }
        HeaderBytes += line.size();
        const auto colon = line.find(':');
        const bool folded = (raw.front() == ' ' || raw.front() == '\t') && !Headers.empty();
        if (HeaderBytes > kMaxResponseHeaderBytes ||
            (!folded && colon != std::string_view::npos && Headers.size() == kMaxResponseHeaders)) {
            throw EHTTPError("The answer has more headers than the limit of " +
                             std::to_string(kMaxResponseHeaders) + " headers or " +
                             std::to_string(kMaxResponseHeaderBytes) + " bytes");
        }
        if (folded) {
            // A line that starts with a blank goes on with the header before it.
            Headers.back().Value.append(" ").append(line);
        } else if (colon != std::string_view::npos) {
            Headers.push_back(
                {std::string(Trimmed(line.substr(0, colon))), std::string(Trimmed(line.substr(colon + 1)))});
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
            if (ReportsAnswer()) {
                Begin(length > 0 ? length : 0);
            }
        }
        CheckBodySize(static_cast<std::uint64_t>(Received) + size);
        Sink(data, size);
        Received += static_cast<std::int64_t>(size);
        if (ReportsAnswer()) {
            Progress(Received);
        }
    }

    // Reports every step of kProgressStep bytes of the request body that curl has sent, then the rest,
    // then the end, each added to the request's ProgressBase and told against its ProgressTotal when it
    // has one. A whole of at most one step reports nothing.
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
            const std::int64_t whole =
                Request.What.ProgressTotal > 0 ? Request.What.ProgressTotal : UploadTotal;
            UploadReported = Session.ReportProgress() && whole > kProgressStep;
            if (UploadReported) {
                Begin(whole);
            }
        }
        if (!UploadReported || UploadDone == UploadTotal) {
            return;
        }
        while (UploadDone < UploadTotal && std::min(UploadDone + kProgressStep, UploadTotal) <= sent) {
            UploadDone = std::min(UploadDone + kProgressStep, UploadTotal);
            Progress(Request.What.ProgressBase + UploadDone);
        }
        if (UploadDone == UploadTotal) {
            End();
        }
    }

    void Finished() {
        CheckUpload();
        if (DownloadSeen && ReportsAnswer()) {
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
void THTTPWrapper::Send(const TRequest& request, TTransfer& transfer) {
    if (FAborted.load()) {
        throw EHTTPError(kAbortedText);
    }
    if (FHttpsOnly && !IsHttpsURL(request.URL)) {
        throw EHTTPError("Refused the address \"" + request.URL + "\": only HTTPS is allowed here");
    }
    CURL* easy = FEasy.get();
    const THTTPRequest& what = request.What;
    // Files are opened and checked before anything is sent.
    const TCurlMime mime = what.BodyKind == TBody::Form ? BuildMime(easy, *what.Form, FAborted) : nullptr;
    std::optional<TFileRange> range;
    if (what.BodyKind == TBody::FileRange) {
        range.emplace(what.FilePath, what.Offset, what.Length, FAborted);
    }
    const TCurlHeaders headers = request.Classic ? nullptr : BuildHeaderList(what, request.SendsHeaders);

    FErrorText[0] = '\0';
    Check(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, FHttpsOnly ? "https" : "http,https"));
    Check(curl_easy_setopt(easy, CURLOPT_URL, request.URL.c_str()));
    Check(curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer));
    Check(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer));
    Check(curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer));
    Check(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get()));
    ResetMethodAndBody(easy);
    if (SetBody(easy, what, mime.get(), range ? &*range : nullptr) != what.Method) {
        Check(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, what.Method.c_str()));
    }
    // A classic post goes as HTTP/1.0 on a connection of its own; everything else keeps its connection
    // for the next request, which a chunk loop needs.
    const bool freshConnection = request.Classic && what.BodyKind != TBody::None;
    const long version = !request.Classic  ? CURL_HTTP_VERSION_1_1
                         : freshConnection ? CURL_HTTP_VERSION_1_0
                                           : CURL_HTTP_VERSION_NONE;
    Check(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, version));
    Check(curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, freshConnection ? 1L : 0L));
    Check(curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, freshConnection ? 1L : 0L));

    RunTransfer(transfer);
}

void THTTPWrapper::SendClassic(const THTTPRequest& what, const std::string& url, const TBodySink& sink) {
    const TRequest request{what, url, true};
    TTransfer transfer(*this, request, sink, FEasy.get());
    Send(request, transfer);
    if (transfer.IsRedirect()) {
        TakeRedirect(transfer, url);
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
        if (FAborted.load()) {
            throw EHTTPError(kAbortedText);
        }
        throw EHTTPError(FErrorText[0] != '\0' ? std::string(FErrorText) : curl_easy_strerror(result));
    }
    transfer.Finished();
    if (transfer.Failure) {
        std::rethrow_exception(transfer.Failure);
    }
}

void THTTPWrapper::TakeRedirect(const TTransfer& transfer, const std::string& url) {
    const std::string target = ResolveAddress(url, transfer.Location);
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
            SendClassic(THTTPRequest{.URL = address}, address, sink);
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
    // never stands in memory twice while it grows. A page without a length gets the room of the limit
    // (up to the default one): only address space until its bytes arrive, and never copied to grow.
    if (page.empty()) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(FEasy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length > 0) {
            page.reserve(static_cast<std::size_t>(length));
        } else {
            page.reserve(static_cast<std::size_t>(std::min(FMaxBodySize, kDefaultMaxBodySize)));
        }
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
    std::string received;
    bool result = true;
    try {
        const THTTPRequest post{
            .Method = "POST", .BodyKind = TBody::Text, .Text = BuildURLEncodedBody(query)};
        SendClassic(post, SpacesToPercent20(url),
                    [&](const char* data, std::size_t size) { AppendToPage(received, data, size); });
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
        const THTTPRequest post{.Method = "POST", .BodyKind = TBody::Form, .Form = &body};
        SendClassic(post, SpacesToPercent20(url),
                    [&](const char* data, std::size_t size) { AppendToPage(received, data, size); });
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

THTTPResponse THTTPWrapper::Exchange(const THTTPRequest& request) {
    CheckRequest(request);
    FRedirectHops = 0;
    const std::optional<TWebOrigin> origin = OriginOf(request.URL);
    TRequest hop{request, SpacesToPercent20(request.URL)};
    for (;;) {
        DebugLog("THTTPWrapper.Exchange " + request.Method + "  " + hop.URL);
        THTTPResponse response;
        const TBodySink sink = [&](const char* data, std::size_t size) {
            AppendToPage(response.Body, data, size);
        };
        TTransfer transfer(*this, hop, sink, FEasy.get());
        Send(hop, transfer);
        if (!transfer.IsRedirect()) {
            response.Status = transfer.Status;
            response.StatusLine = std::move(transfer.StatusLine);
            response.Headers = std::move(transfer.Headers);
            response.URL = hop.URL;
            DebugLog("THTTPWrapper.Exchange  " + response.StatusLine + ", received " +
                     std::to_string(response.Body.size()));
            return response;
        }
        TakeRedirect(transfer, hop.URL);
        FRedirected = false;
        hop.URL = SpacesToPercent20(FRedirectTo);
        hop.SendsHeaders = hop.SendsHeaders && OriginOf(hop.URL) == origin;
    }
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

std::optional<std::string> THTTPResponse::Header(std::string_view name) const {
    const auto found = std::find_if(Headers.rbegin(), Headers.rend(), [&](const THTTPHeader& header) {
        return SameTextAscii(header.Name, std::string(name));
    });
    return found == Headers.rend() ? std::nullopt : std::optional<std::string>(found->Value);
}

bool IsHeaderOwnedByHTTPLayer(std::string_view name) {
    static const std::array<std::string, 5> kOwned = {"Content-Length", "Host", "Transfer-Encoding",
                                                      "Connection", "Expect"};
    return std::any_of(kOwned.begin(), kOwned.end(),
                       [&](const std::string& owned) { return SameTextAscii(owned, std::string(name)); });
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

std::string ResolveAddress(const std::string& base, const std::string& location) {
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
