/*
 * Exercises THTTPWrapper against one demo website process that the suite starts with a single
 * account. Most tests read what the site's /echo page reports about the request made, through
 * EchoHeader and EchoBody, or scrape values from HTML pages with Cut. They cover how GET and POST
 * bodies are split, encoded and limited, how errors, refused connections and redirects are
 * reported, what each session keeps to itself (cookies, login, user agent), multipart uploads,
 * TestConnection and the debug log.
 */
#include "DemoWebsiteProcess.h"
#include "HTTPTestHelpers.h"
#include "diagnostics/uDebug.h"
#include "http/uHTTPWrapper.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace quillora {
namespace {

using test::Cut;
using test::EchoBody;
using test::EchoHeader;
using test::TDemoWebsiteProcess;
using test::TLines;
using testing::HasSubstr;

// One demo website for the whole suite; every test makes its own sessions.
class HTTPSessionTest : public testing::Test {
protected:
    // The account given on the website's command line is the one LogIn uses, with "secret" as its
    // right password.
    static void SetUpTestSuite() {
        Website = std::make_unique<TDemoWebsiteProcess>(std::vector<std::string>{"--account", "bob:secret"});
    }
    static void TearDownTestSuite() { Website.reset(); }

    static std::string URL(const std::string& path) { return Website->URL(path); }

    // Logs bob in and returns the upload page's lines.
    static TLines LogIn(THTTPWrapper& session, const std::string& password = "secret") {
        TLines lines;
        session.Get(URL("/login"), false, lines);
        // The login form carries a hidden token that is posted back with the credentials.
        const std::string token = Cut(lines, "name=\"token\" value=\"", "\"");
        EXPECT_FALSE(token.empty());
        // PostURLEncoded takes one name=value pair per line, so these three lines become three
        // form fields.
        EXPECT_TRUE(session.PostURLEncoded(URL("/login"),
                                           "token=" + token + "\nusername=bob\npassword=" + password, lines));
        return lines;
    }

    static inline std::unique_ptr<TDemoWebsiteProcess> Website;
};

TEST_F(HTTPSessionTest, GetSplitsTheBodyAtEveryKindOfLineBreak) {
    THTTPWrapper session;
    TLines lines;
    EXPECT_TRUE(session.Get(URL("/lines"), false, lines));
    // /lines sends "first\r\nsecond\nthird\rfourth\r\n\r\nsixth", so CRLF, LF and CR each end a
    // line and the blank line before sixth stays as an empty string.
    EXPECT_EQ(lines, (TLines{"first", "second", "third", "fourth", "", "sixth"}));
}

TEST_F(HTTPSessionTest, ABodyOverTheLimitFailsTheRequestWhetherItsLengthIsStatedOrNot) {
    // One path states its body's length and one does not; /lines alone is 35 bytes, over the
    // 20-byte limit. Either way Get throws and leaves lines empty rather than holding part of the
    // answer.
    for (const std::string path : {"/lines", "/endless"}) {
        THTTPWrapper session;
        session.SetMaxBodySize(20);
        std::vector<std::string> lines;
        try {
            session.Get(URL(path), false, lines);
            FAIL() << path;
        } catch (const EHTTPError& error) {
            EXPECT_STREQ(error.what(), "The answer is larger than the limit of 20 bytes") << path;
        }
        EXPECT_TRUE(lines.empty());
    }
}

TEST_F(HTTPSessionTest, AnHttpsOnlySessionSendsNothingElse) {
    THTTPWrapper session;
    session.SetHttpsOnly(true);
    std::vector<std::string> lines;
    // A GET to a plain http address throws, while the POST reports the same refusal by returning
    // false.
    EXPECT_THROW(session.Get(URL("/lines"), false, lines), EHTTPError);
    EXPECT_FALSE(session.PostURLEncoded(URL("/echo"), "a=1", lines));
}

TEST_F(HTTPSessionTest, GetSendsSpacesAsPercent20) {
    THTTPWrapper session;
    TLines lines;
    // The query's blanks go on the wire as %20 rather than '+'.
    session.Get(URL("/echo?q=two words here"), false, lines);
    EXPECT_EQ(EchoHeader(lines, "Request-Target"), "/echo?q=two%20words%20here");
}

TEST_F(HTTPSessionTest, PostsSendSpacesInTheAddressAsPercent20) {
    TMultipartFormData form;
    form.AddFormField("a", "1");
    // Both post forms share one check: a POST whose target has its blanks encoded as %20 and whose
    // echoed body is a=1.
    const std::vector<std::pair<std::string, std::function<bool(THTTPWrapper&, TLines&)>>> posts = {
        {"url-encoded",
         [](THTTPWrapper& session, TLines& lines) {
             return session.PostURLEncoded(URL("/echo?q=two words here"), "a=1", lines);
         }},
        {"multipart",
         [&form](THTTPWrapper& session, TLines& lines) {
             return session.PostMultiform(URL("/echo?q=two words here"), form, lines);
         }},
    };
    for (const auto& [kind, post] : posts) {
        THTTPWrapper session;
        TLines lines;
        EXPECT_TRUE(post(session, lines)) << kind;
        EXPECT_EQ(EchoHeader(lines, "Request-Method"), "POST") << kind;
        EXPECT_EQ(EchoHeader(lines, "Request-Target"), "/echo?q=two%20words%20here") << kind;
        EXPECT_EQ(EchoBody(lines), "a=1") << kind;
    }
}

TEST_F(HTTPSessionTest, AnErrorStatusGivesNoLinesWhenIgnoredAndThrowsNamingItOtherwise) {
    THTTPWrapper session;
    TLines lines{"left over"};
    // With errors ignored, Get returns true for the 404 and clears the stale line already in
    // lines.
    EXPECT_TRUE(session.Get(URL("/no/such/page"), true, lines));
    EXPECT_TRUE(lines.empty()) << "the 404 page's body must not become lines";

    try {
        session.Get(URL("/no/such/page"), false, lines);
        FAIL() << "a 404 must throw";
    } catch (const EHTTPError& error) {
        EXPECT_EQ(error.Status(), 404);
        EXPECT_THAT(error.what(), HasSubstr("404"));
    }
}

TEST_F(HTTPSessionTest, AFailedConnectionThrowsUnlessIgnored) {
    THTTPWrapper session;
    TLines lines;
    // The connection to port 1 is expected to be refused; ignored, Get returns true with no lines.
    EXPECT_TRUE(session.Get("http://127.0.0.1:1/", true, lines));
    EXPECT_TRUE(lines.empty());
    try {
        session.Get("http://127.0.0.1:1/", false, lines);
        FAIL() << "a refused connection must throw";
    } catch (const EHTTPError& error) {
        // Status 0 marks a failure with no HTTP answer at all; the message names the host.
        EXPECT_EQ(error.Status(), 0);
        EXPECT_THAT(error.what(), HasSubstr("127.0.0.1"));
    }
}

TEST_F(HTTPSessionTest, UrlEncodedBodyEncodesTheTextAfterEachLinesFirstEquals) {
    // Each line is split at its first '=', the text after it is percent-encoded and the lines are
    // joined with '&': "title=two words" gives "title=two%20words". A line without '=' stays a
    // bare name, every kind of line break separates lines, and an empty line yields an empty field
    // between two '&'.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a=1&b=2", "a=1&b=2"}, // one line is one value: "&" and "=" stay
        {"title=two words\ntags=x<y>", "title=two%20words&tags=x%3Cy%3E"},
        {"q=%2C", "q=%252C"}, // an encoded value is encoded again
        {"a=x=y", "a=x=y"},
        {"a=[b]#*", "a=%5Bb%5D%23%2A"},
        {"name=\xC3\xA9t\xC3\xA9", "name=%C3%A9t%C3%A9"},
        {"first=1\r\nsecond=2\rthird=3\n", "first=1&second=2&third=3"},
        {"  a=1\t", "a=1%09"}, // blanks trimmed from the body, not the value
        {"flag\nk=v", "flag&k=v"},
        {"a=1\n\nb=2", "a=1&&b=2"},
    };
    THTTPWrapper session;
    for (const auto& [query, body] : cases) {
        TLines lines;
        ASSERT_TRUE(session.PostURLEncoded(URL("/echo"), query, lines)) << query;
        EXPECT_EQ(EchoHeader(lines, "Request-Method"), "POST");
        EXPECT_EQ(EchoHeader(lines, "Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(EchoBody(lines), body) << "query: " << testing::PrintToString(query);
    }
}

TEST_F(HTTPSessionTest, PostsAreHTTP10OnAFreshConnection) {
    THTTPWrapper session;
    TLines get;
    TLines post;
    session.Get(URL("/echo"), false, get);
    session.PostURLEncoded(URL("/echo"), "a=1", post);
    EXPECT_EQ(EchoHeader(get, "Request-Version"), "HTTP/1.1");
    // A GET uses HTTP/1.1 while a POST uses HTTP/1.0, and a different peer port shows the POST
    // opened a new connection.
    EXPECT_EQ(EchoHeader(post, "Request-Version"), "HTTP/1.0");
    EXPECT_NE(EchoHeader(post, "Request-Peer-Port"), EchoHeader(get, "Request-Peer-Port"))
        << "the POST reused the GET's connection";
}

TEST_F(HTTPSessionTest, PostAnsweredWithAnErrorReturnsFalse) {
    THTTPWrapper session;
    TLines lines{"left over"};
    // A 500 answer makes the POST return false and clears the stale line.
    EXPECT_FALSE(session.PostURLEncoded(URL("/status/500"), "a=1", lines));
    EXPECT_TRUE(lines.empty());
}

TEST_F(HTTPSessionTest, PostAnsweredBy302GivesTheLinesOfAGetOfTheLocation) {
    THTTPWrapper session;
    TLines lines;
    // The site decodes to= into the Location, so the 302 points to /echo?from=post, which must be
    // fetched with a GET.
    EXPECT_TRUE(session.PostURLEncoded(URL("/redirect?to=/echo%3Ffrom%3Dpost"), "a=1", lines));
    EXPECT_EQ(EchoHeader(lines, "Request-Method"), "GET");
    EXPECT_EQ(EchoHeader(lines, "Request-Target"), "/echo?from=post");
}

TEST_F(HTTPSessionTest, RedirectsAreFollowedWithGetsWhateverTheStatus) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/redirect?to=/echo%3Fhop%3D1", "/echo?hop=1"},            // 302, absolute path
        {"/redirect?to=/echo%3Fhop%3D2&status=200", "/echo?hop=2"}, // 200 with a Location
        {"/redirect?to=/echo%3Fhop%3D3&status=301", "/echo?hop=3"},
        {"/redirect?to=/echo%3Fhop%3D4&status=307", "/echo?hop=4"},
        {"/redirect?to=echo%3Fhop%3D5", "/echo?hop=5"}, // relative to the request
        {"/redirect?to=" + URL("/redirect%3Fto%3D%252Fecho%253Fhop%253D6"),
         "/echo?hop=6"}, // absolute, two hops
    };
    // In the last case the target is encoded twice: the first hop decodes it to an absolute
    // /redirect address whose to= is "%2Fecho%3Fhop%3D6", and the second hop decodes that to
    // /echo?hop=6.
    THTTPWrapper session;
    for (const auto& [path, target] : cases) {
        TLines lines;
        session.Get(URL(path), false, lines);
        EXPECT_EQ(EchoHeader(lines, "Request-Method"), "GET") << path;
        EXPECT_EQ(EchoHeader(lines, "Request-Target"), target) << path;
    }
}

TEST_F(HTTPSessionTest, ARedirectLoopEndsWithAnErrorAfterTwentyHops) {
    THTTPWrapper session;
    TLines lines;
    // Without ignoring errors, the loop throws once the redirect limit is reached.
    EXPECT_THROW(session.Get(URL("/loop"), false, lines), EHTTPError);

    test::TDebugCapture log;
    EXPECT_TRUE(session.Get(URL("/loop"), true, lines));
    EXPECT_TRUE(lines.empty());
    const auto messages = log.Messages();
    // Each request logs "THTTPWrapper.Get", two blanks and its address, so the count is the first
    // request plus one per followed redirect, 1 + kMaxRedirects.
    const auto requests = std::count(messages.begin(), messages.end(), "THTTPWrapper.Get  " + URL("/loop"));
    EXPECT_EQ(requests, 1 + kMaxRedirects);
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.find("Too many redirects") != std::string::npos;
    }));
}

TEST_F(HTTPSessionTest, CookiesLastForTheSessionAndStayInIt) {
    THTTPWrapper first;
    THTTPWrapper second;
    TLines lines;
    first.Get(URL("/cookies/set?flavour=oat"), false, lines);
    first.Get(URL("/echo"), false, lines);
    // Cookies are sent back only by the session that received them; the second session's request
    // must carry no Cookie header.
    EXPECT_EQ(EchoHeader(lines, "Cookie"), "flavour=oat");
    second.Get(URL("/echo"), false, lines);
    EXPECT_FALSE(test::HasEchoHeader(lines, "Cookie"));
}

TEST_F(HTTPSessionTest, ALoginHoldsForTheSessionThatMadeIt) {
    THTTPWrapper session;
    const TLines uploadPage = LogIn(session);
    EXPECT_EQ(Cut(uploadPage, "<span id=\"user\">", "</span>"), "bob");

    THTTPWrapper stranger;
    TLines lines;
    // A session that never logged in is sent the login page when it asks for the upload page.
    stranger.Get(URL("/upload"), false, lines);
    EXPECT_EQ(Cut(lines, "<title>", "</title>"), "Log in - DemoTube");
}

TEST_F(HTTPSessionTest, AWrongPasswordShowsTheErrorPage) {
    THTTPWrapper session;
    const TLines lines = LogIn(session, "guess");
    EXPECT_EQ(Cut(lines, "<p class=\"error\">", "</p>"), "Wrong user name or password.");
}

TEST_F(HTTPSessionTest, AMultipartUploadArrivesByteForByteAndComesBackTheSame) {
    test::TTempFolder folder;
    // 3 * 1024 * 1024 + 17 = 3145745 random bytes, saved under a file name containing a blank.
    const std::string content = test::RandomBytes(3 * 1024 * 1024 + 17);
    const auto path = folder.Write("holiday clip.mp4", content);

    THTTPWrapper session;
    TLines lines = LogIn(session);
    TMultipartFormData form;
    form.AddFormField("token", Cut(lines, "name=\"token\" value=\"", "\""));
    form.AddFormField("title", "Summer & sea");
    form.AddFile("video", path.string());
    ASSERT_TRUE(session.PostMultiform(URL("/upload"), form, lines));

    // The title reaches the site as typed and comes back HTML-escaped, '&' as "&amp;".
    EXPECT_EQ(Cut(lines, "<h1 id=\"title\">", "</h1>"), "Summer &amp; sea");
    EXPECT_EQ(Cut(lines, "<span id=\"file-name\">", "</span>"), "holiday clip.mp4");
    EXPECT_EQ(Cut(lines, "<span id=\"file-type\">", "</span>"), "video/mp4");
    const std::string id = Cut(lines, "<a id=\"download\" href=\"/files/", "\"");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(Cut(lines, "<a id=\"video-url\" href=\"", "\""), URL("/watch/" + id));
    EXPECT_THAT(Cut(lines, "<textarea id=\"embed-code\" readonly>", "</textarea>"), HasSubstr("<iframe"));

    // The copy stored on the site's disk and the copy downloaded with GetToStream must both equal
    // the uploaded bytes.
    std::ifstream stored(Website->Storage() / id, std::ios::binary);
    EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(stored), {}, content.begin(), content.end()));
    std::ostringstream fetched;
    EXPECT_TRUE(session.GetToStream(URL("/files/" + id), false, fetched));
    EXPECT_TRUE(fetched.str() == content);
}

TEST_F(HTTPSessionTest, AMissingFileFailsTheUploadNamingTheFile) {
    THTTPWrapper session;
    TMultipartFormData form;
    form.AddFile("video", "/no/such/folder/clip.mp4");
    TLines lines;
    try {
        session.PostMultiform(URL("/open/upload"), form, lines);
        FAIL() << "a missing file must throw";
    } catch (const EHTTPError& error) {
        EXPECT_THAT(error.what(), HasSubstr("/no/such/folder/clip.mp4"));
    }
}

// A device or a folder named as the file (or swapped in after a check) is refused before anything is
// sent; a pipe would block the upload in open().
TEST_F(HTTPSessionTest, AFilePartThatIsNoRegularFileIsRefusedBeforeAnythingIsSent) {
    const test::TTempFolder folder;
    const std::string pipe = (folder.Path() / "pipe.mp4").string();
    // The pipe, /dev/null and the folder itself give three paths that are no regular file.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/null"), folder.Path().string(), pipe}) {
        THTTPWrapper session;
        TMultipartFormData form;
        form.AddFile("video", path);
        TLines lines;
        session.Get(URL("/stats"), false, lines);
        // The site's request counter is read before and after each attempt; equal values show the
        // refused upload sent nothing.
        const std::string before = Cut(lines, "requests=", "\n");
        try {
            session.PostMultiform(URL("/open/upload"), form, lines);
            ADD_FAILURE() << path << " was sent";
        } catch (const EHTTPError& error) {
            EXPECT_THAT(error.what(), HasSubstr("\"" + path + "\": it is not a regular file")) << path;
        }
        session.Get(URL("/stats"), false, lines);
        EXPECT_EQ(Cut(lines, "requests=", "\n"), before) << path;
    }
}

TEST_F(HTTPSessionTest, GetToStreamWritesOnlyTheFinalTargetsBody) {
    THTTPWrapper session;
    std::ostringstream stream;
    EXPECT_TRUE(session.GetToStream(URL("/redirect?to=/lines&status=200"), false, stream));
    // The 200 answer with a Location is followed, and only the /lines body reaches the stream, its
    // line breaks unsplit.
    EXPECT_EQ(stream.str(), "first\r\nsecond\nthird\rfourth\r\n\r\nsixth");

    std::ostringstream missing;
    // An ignored 404 writes nothing to the stream.
    EXPECT_TRUE(session.GetToStream(URL("/no/such/page"), true, missing));
    EXPECT_TRUE(missing.str().empty());
}

TEST_F(HTTPSessionTest, EachSessionKeepsOneOfTheBrowserUserAgents) {
    std::set<std::string> seen;
    for (int i = 0; i < 40; ++i) {
        THTTPWrapper session;
        // Each session's agent must come from UserAgents, and forty sessions must show at least
        // two different ones.
        EXPECT_NE(std::find(UserAgents.begin(), UserAgents.end(), session.UserAgent()), UserAgents.end());
        seen.insert(session.UserAgent());
    }
    EXPECT_GT(seen.size(), 1u) << "forty sessions all drew the same user agent";

    THTTPWrapper session;
    TLines first;
    TLines second;
    session.Get(URL("/echo"), false, first);
    session.PostURLEncoded(URL("/echo"), "a=1", second);
    // The agent picked at creation is sent with both the GET and the POST of one session.
    EXPECT_EQ(EchoHeader(first, "User-Agent"), session.UserAgent());
    EXPECT_EQ(EchoHeader(second, "User-Agent"), session.UserAgent());
}

TEST_F(HTTPSessionTest, TestConnectionTellsAReachableAddressFromAnUnreachableOne) {
    EXPECT_TRUE(TestConnection(URL("/")));
    // An HTTP error answer such as 503 counts as unreachable, like a refused connection.
    EXPECT_FALSE(TestConnection(URL("/status/503")));
    EXPECT_FALSE(TestConnection("http://127.0.0.1:1/"));
}

TEST_F(HTTPSessionTest, TestConnectionOverAnAbortedSessionFails) {
    THTTPWrapper session;
    // An aborted session fails TestConnection even for the reachable root page.
    session.Abort();
    EXPECT_FALSE(TestConnection(session, URL("/")));
}

TEST_F(HTTPSessionTest, DebugLogShowsEveryStepOfARedirectedPost) {
    test::TDebugCapture log;
    THTTPWrapper session;
    TLines lines;
    session.PostURLEncoded(URL("/redirect?to=/lines"), "a=1", lines);
    const std::string target = URL("/lines");
    // The exact log of a redirected POST: the post and its query, the redirect target, then a GET
    // of /lines reporting its six received lines.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  "THTTPWrapper.Create",
                                  "THTTPWrapper.Post URLEncoded  " + URL("/redirect?to=/lines"),
                                  "PostQuery: a=1",
                                  "THTTPWrapper.IdHTTPRedirect FRedirectTo " + target,
                                  "THTTPWrapper.Post URLEncoded 0",
                                  "THTTPWrapper.Post URLEncoded WasRedirectedTo " + target,
                                  "THTTPWrapper.Get  " + target,
                                  "THTTPWrapper.Get  Received 6",
                              }));
}

TEST_F(HTTPSessionTest, DebugLogShowsBlanksAsPercent20AndNeverASecret) {
    RegisterSecret("open sesame");
    test::TDebugCapture log;
    THTTPWrapper session;
    TLines lines;
    session.Get(URL("/echo?q=a b"), false, lines);
    session.PostURLEncoded(URL("/echo"), "user=bob\npassword=open+sesame", lines);
    ForgetSecret("open sesame");

    const auto messages = log.Messages();
    EXPECT_THAT(messages, testing::Contains("THTTPWrapper.Get  " + URL("/echo?q=a%20b")));
    // The posted value "open+sesame" is the secret with '+' for its blank, yet the log replaces
    // the whole value with eight asterisks.
    EXPECT_THAT(messages, testing::Contains("PostQuery: user=bob\npassword=********"));
    for (const auto& message : messages) {
        EXPECT_THAT(message, testing::Not(HasSubstr("sesame")));
    }
}

} // namespace
} // namespace quillora
