#pragma once

#include "http/uHTTPContent.h"
#include "settings/uConnectionSettings.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <curl/curl.h>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// A request that failed: the client's message, or for an error status the response's status line
// ("HTTP/1.1 404 Not Found"). Status() is the HTTP status, 0 when no response said otherwise.
class EHTTPError : public std::runtime_error {
public:
    explicit EHTTPError(const std::string& message, long status = 0);
    long Status() const { return FStatus; }

private:
    long FStatus;
};

// The browser identifications a session picks its own from.
extern const std::array<const char*, 21> UserAgents;

// A redirect chain is followed this far; one more redirect is an error.
inline constexpr int kMaxRedirects = 20;

// Request bodies are reported in steps of this many bytes.
inline constexpr std::int64_t kProgressStep = 32768;

// A response body is kept up to this size unless the session is told otherwise; one byte more fails the
// request.
inline constexpr std::uint64_t kDefaultMaxBodySize = 64u << 20;

// Where TestConnection goes unless told otherwise.
inline const std::string kTestConnectionAddress = "https://www.wikipedia.org/";

// One header of a request or an answer.
struct THTTPHeader {
    std::string Name;
    std::string Value;
};

// A request of any method with any body, for THTTPWrapper::Exchange. Every member has an initializer, so
// that a request can be written with designated initializers.
struct THTTPRequest {
    enum class TBody { None, Text, FileRange, Form };
    // Any HTTP token, sent as given: GET, POST, PUT, PATCH, DELETE, HEAD, ...
    std::string Method = "GET";
    std::string URL{};
    // Sent as given, after the session's own; a value of only blanks is sent empty.
    std::vector<THTTPHeader> Headers{};
    // None sends no body, except that POST, PUT and PATCH send an empty one ("Content-Length: 0"),
    // since servers refuse them without a length.
    TBody BodyKind = TBody::None;
    // TBody::Text: the body.
    std::string Text{};
    // TBody::Text and TBody::FileRange: the Content-Type header; none when empty.
    std::string ContentType{};
    // TBody::FileRange: a regular file, streamed from disk, never read whole.
    std::string FilePath{};
    // TBody::FileRange: the first byte sent.
    std::int64_t Offset = 0;
    // TBody::FileRange: bytes from Offset; -1 = to the end of the file.
    std::int64_t Length = -1;
    // TBody::Form: multipart/form-data as PostMultiform builds it.
    const TMultipartFormData* Form = nullptr;
    // Only for GET and HEAD: follow 301, 302, 303, 307 and 308 answers with a Location, as Get does.
    // The headers above go along only while the address stays at the origin of URL.
    bool FollowRedirects = false;
    // Upload progress is reported as ProgressBase + bytes of this body sent, of ProgressTotal (0 = the
    // body's own size), so that a file sent in chunks reports one bar over the whole file. While
    // ProgressTotal is set, the answer's body reports nothing, so that the bar stays the file's.
    std::int64_t ProgressBase = 0;
    std::int64_t ProgressTotal = 0;
};

// The answer to a THTTPRequest.
struct THTTPResponse {
    long Status = 0;
    // "HTTP/1.1 404 Not Found"
    std::string StatusLine;
    // Of the final answer, in order.
    std::vector<THTTPHeader> Headers;
    // Up to the session's MaxBodySize(), also for error statuses.
    std::string Body;
    // The address that gave this answer (after redirects).
    std::string URL;

    // The last value of the header, name in any letter case; nullopt when the answer has none.
    std::optional<std::string> Header(std::string_view name) const;
};

// An answer keeps at most this many headers, of at most this many bytes in all; more fails the request.
inline constexpr std::size_t kMaxResponseHeaders = 100;
inline constexpr std::size_t kMaxResponseHeaderBytes = 64 * 1024;

// Headers whose value the HTTP layer sets itself, which a request may not set: Content-Length, Host,
// Transfer-Encoding, Connection, Expect (letter case ignored).
bool IsHeaderOwnedByHTTPLayer(std::string_view name);

// One HTTP session: a browser user agent drawn at creation, a cookie jar and the proxy settings of the
// moment it was made, all kept for its lifetime. Redirects are followed by the session itself, every
// hop a GET. It is used by one thread at a time; only Abort may come from another thread.
class THTTPWrapper {
public:
    // Called on the thread that makes the request.
    using TProgressHandler =
        std::function<void(THTTPWrapper& session, std::int64_t done, std::int64_t total)>;

    THTTPWrapper();
    virtual ~THTTPWrapper();
    THTTPWrapper(const THTTPWrapper&) = delete;
    THTTPWrapper& operator=(const THTTPWrapper&) = delete;

    // GET into a page (spaces in the address are sent as "%20"). With ignoreErrors a failure is logged
    // and swallowed and the page holds what arrived (nothing for an error status); otherwise it throws
    // EHTTPError. Returns true.
    bool Get(const std::string& url, bool ignoreErrors, std::string& page);
    // The same with the page split into lines (SplitLines).
    bool Get(const std::string& url, bool ignoreErrors, std::vector<std::string>& lines);
    // The same with the body written to the stream as it arrives.
    bool GetToStream(const std::string& url, bool ignoreErrors, std::ostream& stream);
    // POST of a url-encoded body built from the query's lines (BuildURLEncodedBody), as HTTP/1.0 on a
    // fresh connection; spaces in the address are sent as "%20". Returns false when the POST failed;
    // the page comes from the response, or from a GET of the redirect's target.
    bool PostURLEncoded(const std::string& url, const std::string& query, std::string& page);
    bool PostURLEncoded(const std::string& url, const std::string& query, std::vector<std::string>& lines);
    // POST of a multipart body, files streamed from disk (only regular files); spaces in the address are
    // sent as "%20". A failure is logged and thrown as EHTTPError.
    bool PostMultiform(const std::string& url, const TMultipartFormData& body, std::string& page);
    bool PostMultiform(const std::string& url, const TMultipartFormData& body,
                       std::vector<std::string>& lines);

    // Sends the request on the session (cookies, proxy, user agent, HttpsOnly, Abort, MaxBodySize,
    // ReportProgress/OnProgress as for the other requests) over HTTP/1.1, keeping the connection for the
    // next request, and returns the answer whatever its status. EHTTPError when no answer came: a
    // connection failure, Abort, a body over MaxBodySize, too many answer headers, a file that cannot
    // be opened or is no regular file or is shorter than Offset+Length, a header the HTTP layer owns
    // (IsHeaderOwnedByHTTPLayer), a header name or method that is no HTTP token, a header value with
    // CR, LF or NUL, a HEAD with a body. A request that is refused sends nothing.
    THTTPResponse Exchange(const THTTPRequest& request);

    // While on, request bodies over kProgressStep bytes report every kProgressStep bytes sent, and
    // response bodies every piece received; it switches itself off after one complete transfer.
    bool ReportProgress() const { return FReportWork.load(); }
    void SetReportProgress(bool on) { FReportWork.store(on); }
    TProgressHandler OnProgress;

    // The largest response body a request may bring; a larger one fails the request (EHTTPError), also
    // when its stated length already says so.
    void SetMaxBodySize(std::uint64_t bytes) { FMaxBodySize = bytes; }
    std::uint64_t MaxBodySize() const { return FMaxBodySize; }

    // While on, every request and every redirect must go to an "https://" address; another fails the
    // request (EHTTPError) before anything is sent to it.
    void SetHttpsOnly(bool on) { FHttpsOnly = on; }
    bool HttpsOnly() const { return FHttpsOnly; }

    // From any thread: breaks off the request in progress at once; every later request of this session
    // fails too.
    virtual void Abort();
    bool Aborted() const { return FAborted.load(); }

    const std::string& UserAgent() const { return FUserAgent; }

protected:
    virtual void WorkBegin(std::int64_t count);
    virtual void WorkEnd();
    virtual void Work(std::int64_t count);

private:
    struct TCurlEasyDeleter {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };
    struct TCurlMultiDeleter {
        void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
    };
    struct TRequest;
    struct TTransfer;
    using TBodySink = std::function<void(const char* data, std::size_t size)>;

    void Configure();
    void Send(const TRequest& request, TTransfer& transfer);
    // Get, PostURLEncoded and PostMultiform: a redirect is taken, an error status thrown.
    void SendClassic(const THTTPRequest& request, const std::string& url, const TBodySink& sink);
    void RunTransfer(TTransfer& transfer);
    void TakeRedirect(const TTransfer& transfer, const std::string& url);
    // GETs the address, then every address it redirects to, handing the body of the answer that is
    // no redirect to `sink`.
    void FollowRedirects(std::string url, bool ignoreErrors, const TBodySink& sink);
    void AppendToPage(std::string& page, const char* data, std::size_t size) const;
    // FollowRedirects into a page.
    std::string GetPage(const std::string& url, bool ignoreErrors);
    void FinishPost(const std::string& redirectLogText, std::string received, std::string& page);

    std::string FUserAgent;
    TConnectionSettings FConnection;
    std::unique_ptr<CURLM, TCurlMultiDeleter> FMulti;
    std::unique_ptr<CURL, TCurlEasyDeleter> FEasy;
    char FErrorText[CURL_ERROR_SIZE] = {};
    int FRedirectHops = 0;
    bool FRedirected = false;
    std::string FRedirectTo;
    std::int64_t FTotal = 0;
    std::int64_t FDone = 0;
    std::uint64_t FMaxBodySize = kDefaultMaxBodySize;
    bool FHttpsOnly = false;
    std::atomic<bool> FAborted{false};
    std::atomic<bool> FReportWork{false};
};

// Where a request goes: scheme and host in lower case, and the port (the scheme's own when the address
// names none).
struct TWebOrigin {
    std::string Scheme;
    std::string Host;
    long Port = 0;

    bool operator==(const TWebOrigin&) const = default;
    // "scheme://host:port"
    std::string Text() const;
};

// The origin of an address, read as the session reads the address of a request; none for an address
// that is no http or https address.
std::optional<TWebOrigin> OriginOf(const std::string& url);

// True for an address whose scheme is "https" (in any letter case).
bool IsHttpsURL(const std::string& url);

// An address as given in a Location header, made absolute against the address that answered with it
// (also a "//host/path" one); the reference as it is when it cannot be read.
std::string ResolveAddress(const std::string& base, const std::string& reference);

// A GET of the address with a session of its own, without ignoring errors; the body is thrown away.
// False, with the error in the debug log, when it fails.
bool TestConnection(const std::string& address = kTestConnectionAddress);
// The same over a session made beforehand, so that another thread can break it off with Abort.
bool TestConnection(THTTPWrapper& session, const std::string& address);

} // namespace quillora
