/*
 * Times one upload of a file to the demo website in three ways, so their figures can be compared.
 * The program's own client runs in a fresh child process started as `--upload-child`, which prints
 * one "RESULT" line that TimeOwnUpload reads and parses. The curl and the hand-written uploads
 * both fetch the session cookie and its token with curl first, then post with them. The
 * hand-written request writes its head and fields, lets `cat` write the file straight into the
 * socket, and then writes the closing boundary. Every way reads the token from the page with
 * kTokenPrefix before it posts.
 */
#include "UploadTimings.h"

#include "BenchSupport.h"
#include "ChildProcess.h"
#include "HTTPTestHelpers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quillora::bench {
namespace fs = std::filesystem;

namespace {

using TClock = std::chrono::steady_clock;

// Even a slow disk takes far less for the largest file measured.
constexpr auto kUploadTimeout = std::chrono::minutes(30);
// Each line read from curl's fetch of the form page waits at most this long.
constexpr auto kPageTimeout = std::chrono::seconds(30);

// The token is the text after this prefix up to the next double quote, cut the same way from the
// session's page and from curl's.
const std::string kTokenPrefix = "name=\"token\" value=\"";

// Wraps a single line as a one-element TLines, so test::Cut works on lines as they arrive from a
// child process.
std::string CutLine(const std::string& line, const std::string& prefix, const std::string& suffix) {
    return test::Cut({line}, prefix, suffix);
}

} // namespace

TMultipartFormData OpenUploadForm(THTTPWrapper& session, const std::string& pageURL, const fs::path& file) {
    test::TLines lines;
    session.Get(pageURL, false, lines);
    // The page is fetched through `session`, so the post must go through the same session for the
    // token to match its cookie.
    const std::string token = test::Cut(lines, kTokenPrefix, "\"");
    if (token.empty()) {
        throw std::runtime_error("the upload page " + pageURL + " holds no token");
    }
    TMultipartFormData form;
    form.AddFormField("token", token);
    form.AddFile("video", file.string());
    return form;
}

int RunUploadChild(const std::string& pageURL, const fs::path& file) {
    try {
        THTTPWrapper session;
        const TMultipartFormData form = OpenUploadForm(session, pageURL, file);
        // Holds the last "done" count the progress callback gave; it is captured by reference, and
        // the session it is set on lives only in this scope.
        std::int64_t reported = 0;
        session.OnProgress = [&reported](THTTPWrapper&, std::int64_t done, std::int64_t) { reported = done; };
        session.SetReportProgress(true);
        // The child is fresh, so the "before" peak covers its start and the form fetch, and the
        // later peak adds the upload itself.
        const long peakBefore = PeakMemoryKiB();
        const auto start = TClock::now();
        test::TLines lines;
        session.PostMultiform(pageURL, form, lines);
        // Only PostMultiform is timed; the form fetch and the child's start are left out.
        const std::chrono::duration<double> took = TClock::now() - start;
        // A post that never reported a nonzero byte count counts as failed, not as a fast upload.
        if (reported == 0) {
            throw std::runtime_error("the upload reported no progress");
        }
        // TimeOwnUpload parses this line as a word and then three numbers.
        std::printf("RESULT %.6f %ld %ld\n", took.count(), peakBefore, PeakMemoryKiB());
        return 0;
    } catch (const std::exception& error) {
        std::printf("ERROR %s\n", error.what());
        return 1;
    }
}

TUploadFigures TimeOwnUpload(const std::string& program, const std::string& pageURL, const fs::path& file) {
    // The child is this same program, so the parent's memory never mixes with the upload's.
    test::TChildProcess upload(program, {"--upload-child", pageURL, file.string()});
    const std::string line = upload.ReadLine(kUploadTimeout);
    upload.Stop();
    std::istringstream words(line);
    std::string word;
    TUploadFigures figures;
    // An "ERROR ..." line fails here because its first word is not "RESULT", and the child's line
    // goes into the exception text.
    if (!(words >> word >> figures.Seconds >> figures.PeakBeforeKiB >> figures.PeakKiB) || word != "RESULT") {
        throw std::runtime_error("the upload of " + file.string() + " failed: " + line);
    }
    return figures;
}

namespace {

// The page's session cookie and the form's token that belongs to it, fetched with curl.
struct TCurlForm {
    std::string Cookie;
    std::string Token;
};

// With `-D -`, curl prints the response headers before the body, so the Set-Cookie line comes
// first and the token later in the HTML. Each value is taken from the first line that holds it.
TCurlForm FetchFormWithCurl(const std::string& curl, const std::string& pageURL) {
    TCurlForm form;
    test::TChildProcess page(curl, {"-sS", "-D", "-", pageURL});
    while (form.Cookie.empty() || form.Token.empty()) {
        const std::string line = page.ReadLine(kPageTimeout);
        if (form.Cookie.empty()) {
            // Keeps only "name=value" up to the first ';', dropping the cookie's attributes.
            form.Cookie = CutLine(line, "Set-Cookie: ", ";");
        }
        if (form.Token.empty()) {
            form.Token = CutLine(line, kTokenPrefix, "\"");
        }
    }
    return form;
}

struct TPageAddress {
    std::string HostAndPort;
    int Port = 0;
    std::string Path;
};

// "http://127.0.0.1:8080/open/upload" in its parts.
TPageAddress SplitURL(const std::string& url) {
    const std::size_t hostStart = url.find("://");
    const std::size_t pathStart = hostStart == std::string::npos ? hostStart : url.find('/', hostStart + 3);
    const std::size_t colon = url.rfind(':', pathStart);
    // A URL without a port finds only the colon of "http:", at hostStart itself, and is rejected.
    if (pathStart == std::string::npos || colon <= hostStart) {
        throw std::runtime_error("not an address with a port and a path: " + url);
    }
    return {url.substr(hostStart + 3, pathStart - hostStart - 3), std::stoi(url.substr(colon + 1)),
            url.substr(pathStart)};
}

class TSocket {
public:
    // SOCK_CLOEXEC keeps children from inheriting the socket. The dup2 copy that CatIntoSocket
    // makes as cat's stdout does not carry the flag.
    explicit TSocket(int port) : FDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        // Always connects to the loopback address, whatever host the URL names; only the port
        // comes from it.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (FDescriptor < 0 ||
            ::connect(FDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            // errno is copied before Close, because close may change it.
            const std::string reason = std::strerror(errno);
            Close();
            throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port) + ": " + reason);
        }
    }
    // Copying is deleted: two copies would close the same descriptor.
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    ~TSocket() { Close(); }

    int Descriptor() const { return FDescriptor; }

    void WriteAll(const std::string& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t written = ::write(FDescriptor, bytes.data() + done, bytes.size() - done);
            // An interrupted write is retried; only a positive count advances `done`.
            if (written < 0 && errno != EINTR) {
                throw std::runtime_error(std::string("cannot write to the website: ") + std::strerror(errno));
            }
            done += written > 0 ? static_cast<std::size_t>(written) : 0;
        }
    }

    // The answer's first line, "HTTP/1.1 303 See Other".
    std::string ReadStatusLine() const {
        std::string line;
        char byte = 0;
        // Reads one byte at a time so that nothing past the status line is consumed. It stops at
        // CR or LF, at end of stream or error, or after 1024 characters.
        while (line.size() < 1024 && ::read(FDescriptor, &byte, 1) == 1 && byte != '\r' && byte != '\n') {
            line += byte;
        }
        return line;
    }

private:
    // Resets the descriptor to -1, so the destructor's Close after an earlier Close does nothing.
    void Close() {
        if (FDescriptor >= 0) {
            ::close(FDescriptor);
            FDescriptor = -1;
        }
    }

    int FDescriptor;
};

// Runs `cat file` with its output going into `socket` and waits for it to end.
void CatIntoSocket(const fs::path& file, const TSocket& socket) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // cat's stdout becomes the socket, so the file's bytes go into the request body without
    // passing through this process.
    posix_spawn_file_actions_adddup2(&actions, socket.Descriptor(), STDOUT_FILENO);
    const std::string cat = FindInPath("cat");
    // posix_spawn takes non-const argument pointers, hence the casts; argv[0] is "cat".
    std::vector<char*> arguments = {const_cast<char*>("cat"), const_cast<char*>(file.c_str()), nullptr};
    pid_t child = 0;
    const int failure = ::posix_spawn(&child, cat.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        throw std::runtime_error("cannot start " + cat + ": " + std::strerror(failure));
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A nonzero exit or a death by signal fails the upload, leaving the socket with a partial
    // body.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("cat " + file.string() + " into the socket failed");
    }
}

} // namespace

TUploadFigures TimeCurlUpload(const std::string& curl, const std::string& pageURL, const fs::path& file) {
    // The cookie and token come from a separate curl run and are passed with -b and -F.
    const TCurlForm form = FetchFormWithCurl(curl, pageURL);
    // "Expect:" turns off curl's wait for "100 Continue", which the website never sends.
    test::TChildProcess upload(curl, {"-sS", "-b", form.Cookie, "-H", "Expect:", "-L", "-o", "/dev/null",
                                      "-w", "%{http_code} %{time_total}\n", "-F", "token=" + form.Token, "-F",
                                      "video=@" + file.string(), pageURL});
    // The body goes to /dev/null and -w prints the status and total time. With -L the redirect for
    // a stored video is followed, so success ends in 200.
    const std::string line = upload.ReadLine(kUploadTimeout);
    upload.Stop();
    std::istringstream words(line);
    int status = 0;
    TUploadFigures figures;
    if (!(words >> status >> figures.Seconds) || status != 200) {
        throw std::runtime_error("curl's upload of " + file.string() + " failed: " + line);
    }
    return figures;
}

TUploadFigures TimeCatUpload(const std::string& curl, const std::string& pageURL, const fs::path& file) {
    const TCurlForm form = FetchFormWithCurl(curl, pageURL);
    const TPageAddress address = SplitURL(pageURL);
    // The boundary is fixed, so it must not occur within the file's bytes.
    const std::string boundary = "------------------------4f3a9c0e7d2b1a68";
    const std::string fields =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\n" + form.Token +
        "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"video\"; filename=\"" +
        file.filename().string() + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    const std::string closing = "\r\n--" + boundary + "--\r\n";
    // Content-Length counts fields, file and closing, so the file must not change size between
    // file_size and cat.
    const std::uint64_t length = fields.size() + fs::file_size(file) + closing.size();
    const std::string head =
        "POST " + address.Path + " HTTP/1.1\r\nHost: " + address.HostAndPort + "\r\nCookie: " + form.Cookie +
        "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
        "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";

    // Timing starts before the connect and ends when the status line has been read.
    const auto start = TClock::now();
    const TSocket socket(address.Port);
    socket.WriteAll(head + fields);
    CatIntoSocket(file, socket);
    socket.WriteAll(closing);
    const std::string status = socket.ReadStatusLine();
    const std::chrono::duration<double> took = TClock::now() - start;
    // The website answers a stored video with a redirect to its page.
    if (status.rfind("HTTP/1.1 2", 0) != 0 && status.rfind("HTTP/1.1 3", 0) != 0) {
        throw std::runtime_error("cat's upload of " + file.string() + " failed: " + status);
    }
    TUploadFigures figures;
    figures.Seconds = took.count();
    return figures;
}

} // namespace quillora::bench
