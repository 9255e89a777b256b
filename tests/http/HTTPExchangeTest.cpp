/*
 * Drives THTTPWrapper against a running demo website and reads back what arrived, mostly through
 * /echo, which reports the request's method, version, headers, body length and CRC32 as lines. One
 * website and one random video file serve the whole suite, while most cases open a fresh session
 * so nothing carries over between them. Refusal tests compare the website's /stats request counter
 * before and after to prove a bad request never left the client. Other tests cover redirects,
 * header ownership, answer size limits, reuse of one connection for chunked uploads, and what the
 * debug log may contain.
 */
#include "DemoWebsiteProcess.h"
#include "HTTPTestHelpers.h"
#include "http/uHTTPWrapper.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace quillora {
namespace {

using test::Crc32Of;
using test::Cut;
using test::EchoHeader;
using test::HasEchoHeader;
using test::TDemoWebsiteProcess;
using test::TLines;
using testing::HasSubstr;
using TBody = THTTPRequest::TBody;

// One demo website and one video file for the whole suite; every test makes its own sessions.
class HTTPExchangeTest : public testing::Test {
protected:
    // Runs once before the suite's first test. Every test reads Website, Content and VideoPath
    // from here, so the file's bytes are known in advance for CRC and range checks.
    static void SetUpTestSuite() {
        Website = std::make_unique<TDemoWebsiteProcess>();
        Folder = std::make_unique<test::TTempFolder>();
        // This is 3145745 bytes, not a round size, so ranges and chunks near the end of the file
        // end on odd boundaries.
        Content = test::RandomBytes(3 * 1024 * 1024 + 17);
        VideoPath = Folder->Write("clip.mp4", Content).string();
    }
    static void TearDownTestSuite() {
        Website.reset();
        Folder.reset();
    }

    static std::string URL(const std::string& path) { return Website->URL(path); }

    // Opens a session of its own, so the session under test is never touched. A refused request is
    // shown to have stayed local when the value read before it equals the value read after it.
    static std::string RequestsSoFar() {
        THTTPWrapper observer;
        TLines lines;
        observer.Get(URL("/stats"), false, lines);
        return Cut(lines, "requests=", "\n");
    }

    // Builds an /echo request whose body is Length bytes of the suite's video file starting at
    // Offset. The cases below pass -1 as Length to mean "up to the end of the file".
    static THTTPRequest FileRangeRequest(const std::string& method, std::int64_t offset,
                                         std::int64_t length) {
        return {.Method = method,
                .URL = URL("/echo"),
                .BodyKind = TBody::FileRange,
                .FilePath = VideoPath,
                .Offset = offset,
                .Length = length};
    }

    static inline std::unique_ptr<TDemoWebsiteProcess> Website;
    static inline std::unique_ptr<test::TTempFolder> Folder;
    static inline std::string Content;
    static inline std::string VideoPath;
};

// Each method is sent with no body, a text, a file range or a multipart form, and /echo must
// report the body byte for byte. Bodyless GET, DELETE and OPTIONS send no Content-Length, while
// bodyless POST, PUT and PATCH send "Content-Length: 0".
TEST_F(HTTPExchangeTest, EveryMethodArrivesWithItsBodyAsSent) {
    const std::int64_t size = static_cast<std::int64_t>(Content.size());
    TMultipartFormData form;
    form.AddFormField("title", "Sea & sand");
    form.AddFileRange("video", VideoPath, 12345, 70000);
    struct TCase {
        THTTPRequest Request;
        std::string Body;                         // as /echo reads it
        std::optional<std::string> ContentLength; // empty: none sent; nullopt: not looked at
        std::string ContentType;                  // empty: none sent
    };
    // The length constructor keeps the NUL byte and the CR LF, which a plain C string would cut
    // short. The body must still arrive with length 6.
    const std::string binary("a\0b\r\nc", 6);
    // File range cases: (0, -1) and (0, size) both send the whole file. (size - 1, 1) sends the
    // last byte. (2 MiB, -1) sends 3145745 - 2097152 = 1048593 bytes. (size, 0) is allowed and
    // sends an empty body with Content-Length 0.
    const std::vector<TCase> cases = {
        {{.Method = "GET", .URL = URL("/echo")}, "", "", ""},
        {{.Method = "DELETE", .URL = URL("/echo")}, "", "", ""},
        {{.Method = "OPTIONS", .URL = URL("/echo")}, "", "", ""},
        {{.Method = "POST", .URL = URL("/echo")}, "", "0", ""},
        {{.Method = "PUT", .URL = URL("/echo")}, "", "0", ""},
        {{.Method = "PATCH", .URL = URL("/echo")}, "", "0", ""},
        {{.Method = "POST",
          .URL = URL("/echo"),
          .BodyKind = TBody::Text,
          .Text = R"({"title":"Sea"})",
          .ContentType = "application/json"},
         R"({"title":"Sea"})",
         "15",
         "application/json"},
        {{.Method = "PUT", .URL = URL("/echo"), .BodyKind = TBody::Text, .Text = "plain"}, "plain", "5", ""},
        {{.Method = "PATCH",
          .URL = URL("/echo"),
          .BodyKind = TBody::Text,
          .Text = binary,
          .ContentType = "application/offset+octet-stream"},
         binary,
         "6",
         "application/offset+octet-stream"},
        {{.Method = "DELETE", .URL = URL("/echo"), .BodyKind = TBody::Text, .Text = "why"}, "why", "3", ""},
        {FileRangeRequest("PUT", 0, -1), Content, std::to_string(size), ""},
        {FileRangeRequest("PUT", 0, size), Content, std::to_string(size), ""},
        {FileRangeRequest("PATCH", 1000, 5000), Content.substr(1000, 5000), "5000", ""},
        {FileRangeRequest("POST", size - 1, 1), Content.substr(Content.size() - 1), "1", ""},
        {FileRangeRequest("POST", 2 * 1024 * 1024, -1), Content.substr(2 * 1024 * 1024),
         std::to_string(size - 2 * 1024 * 1024), ""},
        {FileRangeRequest("PUT", size, 0), "", "0", ""},
        {{.Method = "POST", .URL = URL("/echo"), .BodyKind = TBody::Form, .Form = &form},
         "title=Sea & sand\nvideo=" + Content.substr(12345, 70000),
         std::nullopt,
         "multipart/form-data"},
        {{.Method = "PUT", .URL = URL("/echo"), .BodyKind = TBody::Form, .Form = &form},
         "title=Sea & sand\nvideo=" + Content.substr(12345, 70000),
         std::nullopt,
         "multipart/form-data"},
    };
    for (const auto& [request, body, contentLength, contentType] : cases) {
        // Indexed by the numeric value of the body kind, so this order has to match the
        // declaration order of TBody.
        static const char* const kBodyNames[] = {"no body", "a text", "a file range", "a form"};
        const std::string what = request.Method + " with " + kBodyNames[static_cast<int>(request.BodyKind)] +
                                 " " + std::to_string(request.Offset) + "+" + std::to_string(request.Length);
        // A new session per case keeps one case's settings out of the next.
        THTTPWrapper session;
        const THTTPResponse response = session.Exchange(request);
        const TLines lines = SplitLines(response.Body);
        EXPECT_EQ(response.Status, 200) << what;
        EXPECT_EQ(EchoHeader(lines, "Request-Method"), request.Method) << what;
        EXPECT_EQ(EchoHeader(lines, "Request-Version"), "HTTP/1.1") << what;
        // Bodies are compared through the length and CRC32 that /echo reports, so a 3 MiB body
        // needs no byte-by-byte compare here.
        EXPECT_EQ(EchoHeader(lines, "Request-Body-Length"), std::to_string(body.size())) << what;
        EXPECT_EQ(EchoHeader(lines, "Request-Body-CRC32"), Crc32Of(body)) << what;
        if (contentLength) {
            EXPECT_EQ(EchoHeader(lines, "Content-Length"), *contentLength) << what;
        }
        // Only the expected prefix is compared, so "multipart/form-data" still matches when a
        // boundary parameter follows it. When the expectation is empty, this check passes
        // trivially and the next line checks that no Content-Type was sent at all.
        EXPECT_EQ(EchoHeader(lines, "Content-Type").substr(0, contentType.size()), contentType) << what;
        EXPECT_EQ(HasEchoHeader(lines, "Content-Type"), !contentType.empty()) << what;
        // Bodies must go out with a known length, without chunked transfer encoding and without an
        // Expect header.
        EXPECT_FALSE(HasEchoHeader(lines, "Expect")) << what;
        EXPECT_FALSE(HasEchoHeader(lines, "Transfer-Encoding")) << what;
    }
}

// The answer announces 100000 bytes, but a HEAD answer carries none. The exchange must return at
// once with an empty body.
TEST_F(HTTPExchangeTest, HeadTellsTheLengthWithoutWaitingForABody) {
    THTTPWrapper session;
    const THTTPResponse response =
        session.Exchange({.Method = "HEAD", .URL = URL("/filler?bytes=100000&text=x")});
    EXPECT_EQ(response.Status, 200);
    EXPECT_EQ(response.Header("Content-Length"), "100000");
    EXPECT_TRUE(response.Body.empty());

    // The next request on the handle reads its body again.
    TLines lines;
    // /lines answers six lines, so getting all six shows the handle left its bodyless HEAD state
    // behind.
    session.Get(URL("/lines"), false, lines);
    EXPECT_EQ(lines.size(), 6u);
}

// Every bad range or bad file must throw EHTTPError naming the quoted path, and the website's
// counter must not move.
TEST_F(HTTPExchangeTest, ARangeOutsideTheFileOrNoRegularFileIsRefusedBeforeAnythingIsSent) {
    const test::TTempFolder folder;
    const std::string pipe = (folder.Path() / "pipe.mp4").string();
    // A named pipe exists but is not a regular file, the same as /dev/null and the folder itself.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::int64_t size = static_cast<std::int64_t>(Content.size());
    struct TCase {
        std::string Path;
        std::int64_t Offset;
        std::int64_t Length;
        std::string Message;
    };
    // For example, offset size - 10 with length 11 runs one byte past the end and is refused.
    // Length -1 is accepted, but -2 and a negative first byte are not.
    const std::string holds = "the file holds only " + std::to_string(size) + " bytes";
    const std::vector<TCase> cases = {
        {VideoPath, size + 1, -1, holds},
        {VideoPath, 0, size + 1, holds},
        {VideoPath, size - 10, 11, holds},
        {VideoPath, -1, 10, "the first byte must be 0 or more"},
        {VideoPath, 0, -2, "the length 0 or more or -1"},
        {"/dev/null", 0, -1, "it is not a regular file"},
        {pipe, 0, -1, "it is not a regular file"},
        {folder.Path().string(), 0, -1, "it is not a regular file"},
        {"/no/such/folder/clip.mp4", 0, -1, "Cannot open file"},
    };
    // The same cases go through three ways of sending a file range: a raw PUT body, a form part in
    // Exchange, and the older PostMultiform. Each of the three has to check the range before
    // sending.
    const std::vector<std::pair<std::string, std::function<void(THTTPWrapper&, const TCase&)>>> senders = {
        {"a file range",
         [](THTTPWrapper& session, const TCase& c) {
             session.Exchange({.Method = "PUT",
                               .URL = URL("/echo"),
                               .BodyKind = TBody::FileRange,
                               .FilePath = c.Path,
                               .Offset = c.Offset,
                               .Length = c.Length});
         }},
        {"a multipart part",
         [](THTTPWrapper& session, const TCase& c) {
             TMultipartFormData form;
             form.AddFileRange("video", c.Path, c.Offset, c.Length);
             session.Exchange(
                 {.Method = "POST", .URL = URL("/echo"), .BodyKind = TBody::Form, .Form = &form});
         }},
        {"a classic multipart post",
         [](THTTPWrapper& session, const TCase& c) {
             TMultipartFormData form;
             form.AddFileRange("video", c.Path, c.Offset, c.Length);
             std::string page;
             session.PostMultiform(URL("/echo"), form, page);
         }},
    };
    for (const auto& [sender, send] : senders) {
        for (const TCase& c : cases) {
            const std::string what =
                sender + ": " + c.Path + " " + std::to_string(c.Offset) + "+" + std::to_string(c.Length);
            const std::string before = RequestsSoFar();
            THTTPWrapper session;
            try {
                send(session, c);
                // Reaching this line means the bad range did not throw.
                ADD_FAILURE() << what << " was sent";
            } catch (const EHTTPError& error) {
                EXPECT_THAT(error.what(), HasSubstr("\"" + c.Path + "\"")) << what;
                EXPECT_THAT(error.what(), HasSubstr(c.Message)) << what;
            }
            EXPECT_EQ(RequestsSoFar(), before) << what;
        }
    }
}

// Given headers must reach the website unchanged, including a value with non-ASCII bytes and one
// with an ampersand.
TEST_F(HTTPExchangeTest, HeadersArriveAsGivenAfterTheSessionsOwn) {
    THTTPWrapper session;
    const THTTPResponse response = session.Exchange({.URL = URL("/echo"),
                                                     .Headers = {{"Tus-Resumable", "1.0.0"},
                                                                 {"Authorization", "Bearer abc.def"},
                                                                 {"X-Title", "Zo\xC3\xAB & sea"},
                                                                 {"X-Empty", ""},
                                                                 {"X-Blank", "   "},
                                                                 {"Accept", "application/json"}}});
    const TLines lines = SplitLines(response.Body);
    EXPECT_EQ(EchoHeader(lines, "Tus-Resumable"), "1.0.0");
    EXPECT_EQ(EchoHeader(lines, "Authorization"), "Bearer abc.def");
    EXPECT_EQ(EchoHeader(lines, "X-Title"), "Zo\xC3\xAB & sea");
    // Empty values go out as "X-Empty:", which the website's server library does not list; the headers
    // around them arrive all the same.
    EXPECT_EQ(EchoHeader(lines, "Accept"), "application/json") << "a given header replaces the session's";
    // Exactly one Accept line shows that the given value took the place of the session's default
    // rather than being added next to it.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("Accept:", 0) == 0; }),
              1);
    // The session's own headers, such as User-Agent, still go out alongside the given ones.
    EXPECT_EQ(EchoHeader(lines, "User-Agent"), session.UserAgent());
}

// Headers that the HTTP layer sets itself, malformed names or values, malformed methods, and a
// HEAD with a body must all throw before anything reaches the website.
TEST_F(HTTPExchangeTest, OwnedOrMalformedHeadersAndMethodsAreRefusedAndNothingIsSent) {
    struct TCase {
        std::string Name;
        THTTPRequest Request;
        std::string Message;
    };
    // A valid header comes first, so the bad one is caught even when it is not the first in the
    // list.
    const auto withHeader = [](const std::string& name, const std::string& value) {
        return THTTPRequest{.URL = URL("/echo"), .Headers = {{"X-Fine", "1"}, {name, value}}};
    };
    const auto withMethod = [](const std::string& method) {
        return THTTPRequest{.Method = method, .URL = URL("/echo")};
    };
    const std::string owned = "is set by the HTTP layer itself";
    const std::string badName = "is not valid: a header name is one word";
    const std::string badValue = "holds a line break or a NUL byte";
    const std::string badMethod = "is not valid: a method is one word";
    // Owned names are caught in any letter case: "host" and "TRANSFER-ENCODING". Only CR, LF and
    // NUL are tested as bad value bytes, and a line break in ContentType is refused the same way
    // as one in a header value.
    const std::vector<TCase> cases = {
        {"Content-Length", withHeader("Content-Length", "5"), owned},
        {"host", withHeader("host", "example.com"), owned},
        {"TRANSFER-ENCODING", withHeader("TRANSFER-ENCODING", "chunked"), owned},
        {"Connection", withHeader("Connection", "close"), owned},
        {"Expect", withHeader("Expect", "100-continue"), owned},
        {"a blank in a name", withHeader("X Title", "1"), badName},
        {"an empty name", withHeader("", "1"), badName},
        {"a colon in a name", withHeader("X:Title", "1"), badName},
        {"a line break in a name", withHeader("X-A\r\nX-B", "1"), badName},
        {"a letter beyond ASCII in a name", withHeader("Zo\xC3\xAB", "1"), badName},
        {"CR LF in a value", withHeader("X-Title", "a\r\nX-Injected: 1"), badValue},
        {"LF in a value", withHeader("X-Title", "a\nb"), badValue},
        {"CR in a value", withHeader("X-Title", "a\rb"), badValue},
        {"NUL in a value", withHeader("X-Title", std::string("a\0b", 3)), badValue},
        {"a blank in a method", withMethod("GE T"), badMethod},
        {"an empty method", withMethod(""), badMethod},
        {"a request line in a method", withMethod("GET / HTTP/1.1\r\nX-Injected:"), badMethod},
        {"a line break after a method", withMethod("PUT\n"), badMethod},
        {"a line break in the content type",
         {.Method = "POST",
          .URL = URL("/echo"),
          .BodyKind = TBody::Text,
          .Text = "x",
          .ContentType = "text/plain\r\nX-Injected: 1"},
         badValue},
        {"a HEAD with a body",
         {.Method = "HEAD", .URL = URL("/echo"), .BodyKind = TBody::Text, .Text = "x"},
         "A HEAD request cannot send a body"},
    };
    // Each case opens a fresh session, so one refused request cannot leave state behind for the
    // next.
    for (const auto& [name, request, message] : cases) {
        const std::string before = RequestsSoFar();
        THTTPWrapper session;
        try {
            session.Exchange(request);
            ADD_FAILURE() << name << " was sent";
        } catch (const EHTTPError& error) {
            EXPECT_THAT(error.what(), HasSubstr(message)) << name;
        }
        EXPECT_EQ(RequestsSoFar(), before) << name;
    }
}

// A name is owned only as a whole word in any case. "Hostname" and "X-Host" contain "Host" but are
// not owned, and the empty name is not owned either.
TEST_F(HTTPExchangeTest, IsHeaderOwnedByHTTPLayerIgnoresLetterCase) {
    for (const std::string name :
         {"Content-Length", "content-length", "HOST", "Transfer-Encoding", "connection", "Expect"}) {
        EXPECT_TRUE(IsHeaderOwnedByHTTPLayer(name)) << name;
    }
    for (const std::string name :
         {"Content-Type", "Content-Range", "Hostname", "X-Host", "Upload-Length", ""}) {
        EXPECT_FALSE(IsHeaderOwnedByHTTPLayer(name)) << name;
    }
}

// One session runs every case, and each answer comes back as the first hop: response.URL always
// equals the requested URL. Error statuses return their body instead of throwing. A 201 or a 200
// with a Location header is not followed, a 308 with no Location stays as it is, and a POST
// answered 302 is not followed even with FollowRedirects.
TEST_F(HTTPExchangeTest, StatusHeadersAndErrorBodiesComeBackAndNoLocationIsFollowedUnasked) {
    struct TCase {
        THTTPRequest Request;
        long Status;
        std::string StatusLine;
        std::string HeaderName;
        std::optional<std::string> HeaderValue;
        std::string Body;
    };
    // The website builds each answer from the query: "status" sets the code, "body" sets the text,
    // and each "header" adds one header, all percent-decoded. For example, "Upload-Offset:%201024"
    // arrives as "Upload-Offset: 1024".
    const std::vector<TCase> cases = {
        {{.URL = URL("/status/404?body=gone%20for%20good")},
         404,
         "HTTP/1.1 404 Not Found",
         "Location",
         std::nullopt,
         "gone for good"},
        {{.Method = "DELETE", .URL = URL("/status/410?body=expired")},
         410,
         "HTTP/1.1 410 Gone",
         "",
         {},
         "expired"},
        {{.Method = "PATCH",
          .URL = URL("/status/409?body=offset%200&header=Upload-Offset:%201024"),
          .BodyKind = TBody::Text,
          .Text = "chunk"},
         409,
         "HTTP/1.1 409 Conflict",
         "upload-offset",
         "1024",
         "offset 0"},
        {{.Method = "POST",
          .URL = URL("/status/201?body=created&header=Location:%20/uploads/7"),
          .FollowRedirects = true},
         201,
         "HTTP/1.1 201 Created",
         "LOCATION",
         "/uploads/7",
         "created"},
        {{.Method = "PUT",
          .URL = URL("/status/308?body=&header=Range:%20bytes%3D0-99"),
          .BodyKind = TBody::Text,
          .Text = "chunk",
          .FollowRedirects = true},
         308,
         "HTTP/1.1 308 Permanent Redirect",
         "Range",
         "bytes=0-99",
         ""},
        {{.Method = "POST", .URL = URL("/redirect?to=/echo"), .FollowRedirects = true},
         302,
         "HTTP/1.1 302 Found",
         "Location",
         "/echo",
         "<h1>Moved</h1>"},
        {{.URL = URL("/redirect?to=/echo")},
         302,
         "HTTP/1.1 302 Found",
         "Location",
         "/echo",
         "<h1>Moved</h1>"},
        {{.URL = URL("/redirect?to=/echo&status=200"), .FollowRedirects = true},
         200,
         "HTTP/1.1 200 OK",
         "Location",
         "/echo",
         "<h1>Moved</h1>"},
        {{.URL = URL("/status/200?body=twice&header=X-Twice:%201&header=X-Twice:%202")},
         200,
         "HTTP/1.1 200 OK",
         "x-twice",
         "2",
         "twice"},
    };
    THTTPWrapper session;
    for (const auto& [request, status, statusLine, headerName, headerValue, body] : cases) {
        const THTTPResponse response = session.Exchange(request);
        EXPECT_EQ(response.Status, status) << request.URL;
        EXPECT_EQ(response.StatusLine, statusLine) << request.URL;
        EXPECT_THAT(response.Body, HasSubstr(body)) << request.URL;
        EXPECT_EQ(response.URL, request.URL) << request.URL;
        if (!headerName.empty()) {
            // Header lookup ignores letter case ("upload-offset", "LOCATION", "x-twice"). When a
            // name appears twice, the last value ("2") is the one returned.
            EXPECT_EQ(response.Header(headerName), headerValue) << request.URL;
        }
    }
}

// GET and HEAD follow 302, 301, 303, 307 and 308 answers to their end. The result's URL is the
// final address, and its headers are those of the last answer only.
TEST_F(HTTPExchangeTest, GetAndHeadFollowRedirectsWhenAskedAndKeepOnlyTheLastAnswersHeaders) {
    struct TCase {
        std::string Method;
        std::string Path;
        std::string Target;
    };
    // "echo%3Fhop%3D4" has no leading slash and resolves against /redirect to /echo?hop=4. The
    // hop=5 target is percent-encoded twice: the first decode gives
    // "/redirect?to=%2Fecho%3Fhop%3D5", which redirects once more.
    const std::vector<TCase> cases = {
        {"GET", "/redirect?to=/echo%3Fhop%3D1", "/echo?hop=1"},
        {"GET", "/redirect?to=/echo%3Fhop%3D2&status=301", "/echo?hop=2"},
        {"GET", "/redirect?to=/echo%3Fhop%3D3&status=303", "/echo?hop=3"},
        {"GET", "/redirect?to=echo%3Fhop%3D4&status=307", "/echo?hop=4"},
        {"GET", "/redirect?to=/redirect%3Fto%3D%252Fecho%253Fhop%253D5&status=308", "/echo?hop=5"},
        {"HEAD", "/redirect?to=/echo%3Fhop%3D6", "/echo?hop=6"},
    };
    THTTPWrapper session;
    for (const auto& [method, path, target] : cases) {
        const THTTPResponse response =
            session.Exchange({.Method = method, .URL = URL(path), .FollowRedirects = true});
        EXPECT_EQ(response.Status, 200) << path;
        EXPECT_EQ(response.URL, URL(target)) << path;
        // The intermediate 30x answers carried Location headers, so finding one here would mean
        // their headers leaked into the final response.
        EXPECT_EQ(response.Header("Location"), std::nullopt) << path << ": a redirect's header was kept";
        if (method == "GET") {
            const TLines lines = SplitLines(response.Body);
            EXPECT_EQ(EchoHeader(lines, "Request-Method"), "GET") << path;
            EXPECT_EQ(EchoHeader(lines, "Request-Target"), target) << path;
        }
    }
    // Following redirects from /loop is expected to end in EHTTPError.
    EXPECT_THROW(session.Exchange({.URL = URL("/loop"), .FollowRedirects = true}), EHTTPError);
}

TEST_F(HTTPExchangeTest, ARequestsHeadersFollowARedirectOnlyWithinItsOrigin) {
    const std::string port = std::to_string(Website->Port());
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/echo", true},
        {"http://127.0.0.1:" + port + "/echo", true},
        {"http://localhost:" + port + "/echo", false},
    };
    THTTPWrapper session;
    for (const auto& [target, kept] : cases) {
        const THTTPResponse response = session.Exchange({.URL = URL("/redirect?to=" + target),
                                                         .Headers = {{"Authorization", "Bearer abc"}},
                                                         .FollowRedirects = true});
        const TLines lines = SplitLines(response.Body);
        // "/echo" arriving in every case shows the redirect was followed, so the Authorization
        // result is about the hop itself.
        EXPECT_EQ(EchoHeader(lines, "Request-Target"), "/echo") << target;
        EXPECT_EQ(HasEchoHeader(lines, "Authorization"), kept) << target;
    }
}

// The handle is kept from request to request: whatever one request set must not reach the next one.
TEST_F(HTTPExchangeTest, NothingOfOneRequestReachesTheNext) {
    // Each case sends one request of a given kind, then a follow-up through the older Get,
    // PostURLEncoded or PostMultiform calls or a plain GET exchange, and checks the follow-up
    // carries nothing of the first.
    TMultipartFormData form;
    form.AddFormField("a", "1");
    using TFollowing = std::function<std::string(THTTPWrapper&)>;
    const TFollowing get = [](THTTPWrapper& session) {
        std::string page;
        session.Get(URL("/echo"), false, page);
        return page;
    };
    const TFollowing postURLEncoded = [](THTTPWrapper& session) {
        std::string page;
        session.PostURLEncoded(URL("/echo"), "a=1", page);
        return page;
    };
    const TFollowing postMultiform = [&form](THTTPWrapper& session) {
        std::string page;
        session.PostMultiform(URL("/echo"), form, page);
        return page;
    };
    const TFollowing exchangeGet = [](THTTPWrapper& session) {
        return session.Exchange({.URL = URL("/echo")}).Body;
    };
    struct TCase {
        std::string Name;
        THTTPRequest First;
        TFollowing Following;
        std::string Method;
        std::string Version;
        std::string ContentType; // empty: none
        std::string Body;
    };
    const std::vector<THTTPHeader> token = {{"X-Token", "abc"}};
    const THTTPRequest putRange{.Method = "PUT",
                                .URL = URL("/echo"),
                                .Headers = token,
                                .BodyKind = TBody::FileRange,
                                .ContentType = "video/mp4",
                                .FilePath = VideoPath,
                                .Offset = 10,
                                .Length = 100000};
    const THTTPRequest patchText{.Method = "PATCH",
                                 .URL = URL("/echo"),
                                 .Headers = token,
                                 .BodyKind = TBody::Text,
                                 .Text = "patched",
                                 .ContentType = "application/json"};
    const THTTPRequest deleteNothing{.Method = "DELETE", .URL = URL("/echo"), .Headers = token};
    const THTTPRequest head{.Method = "HEAD", .URL = URL("/echo"), .Headers = token};
    const THTTPRequest putForm{
        .Method = "PUT", .URL = URL("/echo"), .Headers = token, .BodyKind = TBody::Form, .Form = &form};
    const std::string urlEncoded = "application/x-www-form-urlencoded";
    // PostURLEncoded and PostMultiform are expected to go out as HTTP/1.0 while Get and a GET
    // exchange go out as HTTP/1.1. A version, method or content type left on the handle by the
    // first request would change this.
    const std::vector<TCase> cases = {
        {"PUT of a file range, then Get", putRange, get, "GET", "HTTP/1.1", "", ""},
        {"PUT of a file range, then a GET exchange", putRange, exchangeGet, "GET", "HTTP/1.1", "", ""},
        {"PATCH of a text, then PostURLEncoded", patchText, postURLEncoded, "POST", "HTTP/1.0", urlEncoded,
         "a=1"},
        {"DELETE, then PostMultiform", deleteNothing, postMultiform, "POST", "HTTP/1.0",
         "multipart/form-data", "a=1"},
        {"HEAD, then Get", head, get, "GET", "HTTP/1.1", "", ""},
        {"PUT of a form, then Get", putForm, get, "GET", "HTTP/1.1", "", ""},
        {"PUT of a form, then PostURLEncoded", putForm, postURLEncoded, "POST", "HTTP/1.0", urlEncoded,
         "a=1"},
    };
    for (const auto& [name, first, following, method, version, contentType, body] : cases) {
        THTTPWrapper session;
        session.Exchange(first);
        const TLines lines = SplitLines(following(session));
        EXPECT_EQ(EchoHeader(lines, "Request-Method"), method) << name;
        EXPECT_EQ(EchoHeader(lines, "Request-Version"), version) << name;
        EXPECT_EQ(EchoHeader(lines, "Content-Type").substr(0, contentType.size()), contentType) << name;
        EXPECT_EQ(HasEchoHeader(lines, "Content-Type"), !contentType.empty()) << name;
        // Content-Length appears only on a follow-up with a body, so a PUT's length must not
        // linger on a later GET.
        EXPECT_EQ(HasEchoHeader(lines, "Content-Length"), !body.empty()) << name;
        EXPECT_EQ(test::EchoBody(lines), body) << name;
        // The first request's own header must not be resent.
        EXPECT_FALSE(HasEchoHeader(lines, "X-Token")) << name;
        // The follow-up must still carry an Accept header that is not empty.
        EXPECT_NE(EchoHeader(lines, "Accept"), "") << name;
    }
}

// Sends the file as PATCH chunks on one session, each carrying its Upload-Offset, and checks the
// CRC of every chunk. The website-reported peer port must be the same for all chunks, which shows
// one connection was reused.
TEST_F(HTTPExchangeTest, AFileSentInChunksKeepsOneConnectionAndArrivesWhole) {
    // With 3145745 bytes, the chunks start at 0, 1048579, 2097158 and 3145737, and the last one is
    // 8 bytes long.
    constexpr std::int64_t kChunk = 1024 * 1024 + 3;
    THTTPWrapper session;
    std::set<std::string> ports;
    std::string arrived;
    for (std::int64_t offset = 0; offset < static_cast<std::int64_t>(Content.size()); offset += kChunk) {
        THTTPRequest chunk = FileRangeRequest("PATCH", offset, kChunk);
        // The last chunk is clipped to the bytes that remain, because a range past the end of the
        // file is refused before sending.
        chunk.Length = std::min<std::int64_t>(kChunk, static_cast<std::int64_t>(Content.size()) - offset);
        chunk.Headers = {{"Upload-Offset", std::to_string(offset)}};
        const TLines lines = SplitLines(session.Exchange(chunk).Body);
        ports.insert(EchoHeader(lines, "Request-Peer-Port"));
        EXPECT_EQ(EchoHeader(lines, "Upload-Offset"), std::to_string(offset));
        EXPECT_EQ(EchoHeader(lines, "Request-Body-CRC32"), Crc32Of(Content.substr(offset, chunk.Length)));
        EXPECT_FALSE(HasEchoHeader(lines, "Expect"));
    }
    EXPECT_EQ(ports.size(), 1u) << "a chunk opened a connection of its own";
}

// The body limit set here also covers error bodies: a 404 body of 20 bytes passes and one of 21
// throws. The header cases show limits the session applies without being set: 90 headers pass and
// 101 fail, and one 60000-byte value passes while two of 40000 fail.
TEST_F(HTTPExchangeTest, AnAnswerOverItsLimitsFailsTheRequest) {
    struct TCase {
        std::string Path;
        bool Fits;
    };
    const std::vector<TCase> cases = {
        {"/headers?count=90&size=10", true},
        {"/headers?count=101&size=10", false},
        {"/headers?count=1&size=60000", true},
        {"/headers?count=2&size=40000", false},
        {"/status/404?body=" + std::string(20, 'x'), true},
        {"/status/404?body=" + std::string(21, 'x'), false},
    };
    for (const auto& [path, fits] : cases) {
        THTTPWrapper session;
        session.SetMaxBodySize(20);
        if (fits) {
            EXPECT_NO_THROW(session.Exchange({.URL = URL(path)})) << path;
        } else {
            EXPECT_THROW(session.Exchange({.URL = URL(path)}), EHTTPError) << path;
        }
    }
}

// The log must show each hop's method and address and the received status line, but no header
// value, so the bearer token must appear in no message.
TEST_F(HTTPExchangeTest, DebugLogShowsTheMethodAndEveryAddressButNoHeader) {
    test::TDebugCapture log;
    THTTPWrapper session;
    session.Exchange({.Method = "POST",
                      .URL = URL("/redirect?to=/echo&status=307&q=a b"),
                      .Headers = {{"Authorization", "Bearer abc.def"}},
                      .BodyKind = TBody::Text,
                      .Text = "x"});
    session.Exchange({.URL = URL("/redirect?to=/lines"), .FollowRedirects = true});
    const auto messages = log.Messages();
    // The address is logged as it was sent, with the space percent-encoded and two spaces after
    // the method.
    EXPECT_THAT(messages, testing::Contains("THTTPWrapper.Exchange POST  " +
                                            URL("/redirect?to=/echo&status=307&q=a%20b")));
    EXPECT_THAT(messages, testing::Contains(testing::StartsWith(
                              "THTTPWrapper.Exchange  HTTP/1.1 307 Temporary Redirect, received ")));
    EXPECT_THAT(messages, testing::Contains("THTTPWrapper.Exchange GET  " + URL("/redirect?to=/lines")));
    // A followed redirect logs its target before the next GET to that target is logged.
    EXPECT_THAT(messages, testing::Contains("THTTPWrapper.IdHTTPRedirect FRedirectTo " + URL("/lines")));
    EXPECT_THAT(messages, testing::Contains("THTTPWrapper.Exchange GET  " + URL("/lines")));
    for (const auto& message : messages) {
        EXPECT_THAT(message, testing::Not(HasSubstr("abc.def")));
    }
}

} // namespace
} // namespace quillora
