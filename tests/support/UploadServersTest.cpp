// The upload servers of tools/upload-servers and TUploadServerProcess, driven by the curl command line:
// whole uploads that must arrive byte for byte, and each way the misbehaving server breaks a protocol.
#include "CatalogueServer.h"
#include "UploadServerProcess.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <regex>

namespace quillora::test {
namespace {
namespace fs = std::filesystem;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kChunkSize = kMiB;
// Servers started with TokenNeeded demand exactly this bearer token; kAuthorization is the header
// that carries it.
const std::string kToken = "s3cret-token";
const std::string kAuthorization = "Authorization: Bearer " + kToken;
const std::string kTusResumable = "Tus-Resumable: 1.0.0";
const std::string kResumablePath = "/api/v1/videos/upload-resumable";

TUploadServerOptions TokenNeeded() {
    TUploadServerOptions options;
    options.Token = kToken;
    return options;
}

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Bytes that no shifted or repeated piece of themselves matches.
std::string SampleBytes(std::size_t size) {
    // A fixed seed makes every run produce the same bytes, since mt19937's sequence is fixed by
    // the standard; each char takes the low eight bits of one 32-bit output.
    std::mt19937 generator(20240613);
    std::string bytes(size, '\0');
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<char>(generator() & 0xFF); });
    return bytes;
}

// One answer that curl received: the last header block (after any "100 Continue") and the body's file.
struct TAnswer {
    int Status = 0;
    std::string Headers;
    fs::path BodyFile;

    std::string Body() const { return ReadBytes(BodyFile); }
    // The value of the header `name` (any letter case), or empty.
    std::string Header(const std::string& name) const {
        // Both the headers and the key are lowered, so a position found in lower also holds for
        // Headers, which keeps the value's own case.
        std::string lower = Headers;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        // The leading "\r\n" anchors the name at the start of a header line; the status line
        // always comes first, so the first header is found too, and a value that merely contains
        // the name is not.
        std::string key = "\r\n" + name + ":";
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        const auto at = lower.find(key);
        if (at == std::string::npos) {
            return {};
        }
        const auto start = Headers.find_first_not_of(' ', at + key.size());
        return Headers.substr(start, Headers.find("\r\n", start) - start);
    }
};

// The curl command line, with a folder for the bodies it sends and receives.
class TCurl {
public:
    TAnswer Run(const std::vector<std::string>& arguments) {
        // FRuns is shared with BodyArgument, so every headers, body and sent file in the folder
        // gets its own number.
        const std::string run = std::to_string(++FRuns);
        const fs::path headers = FFolder.Path() / ("headers-" + run);
        TAnswer answer;
        answer.BodyFile = FFolder.Path() / ("body-" + run);
        std::vector<std::string> words{"--silent",      "--show-error",  "--output", answer.BodyFile.string(),
                                       "--dump-header", headers.string()};
        words.insert(words.end(), arguments.begin(), arguments.end());
        // Without --fail, curl exits 0 for HTTP error statuses too, so 4xx and 5xx answers come
        // back as a TAnswer; only transport failures throw below.
        TChildProcess curl(QUILLORA_CURL, words);
        const int exitCode = curl.Wait(std::chrono::seconds(120));
        if (exitCode != 0) {
            throw std::runtime_error("curl failed with exit code " + std::to_string(exitCode));
        }
        const std::string all = ReadBytes(headers);
        // Searching backwards from near the end finds the start of the last status line, so after
        // an "HTTP/1.1 100 Continue" block only the final answer's headers remain; with no "HTTP/"
        // the whole dump is kept.
        const auto last = all.rfind("HTTP/", all.size() > 4 ? all.size() - 4 : 0);
        answer.Headers = all.substr(last == std::string::npos ? 0 : last);
        // The status follows the first space: "HTTP/1.1 308 Permanent Redirect" gives 308.
        answer.Status = std::stoi(answer.Headers.substr(answer.Headers.find(' ') + 1));
        return answer;
    }

    // "@<file>" holding `bytes`, for --data-binary.
    std::string BodyArgument(const std::string& bytes) {
        // The bytes go through a file so that binary content reaches curl unchanged, which a
        // command-line word could not carry if it held a zero byte.
        return "@" + FFolder.Write("sent-" + std::to_string(++FRuns), bytes).string();
    }

private:
    TTempFolder FFolder;
    int FRuns = 0;
};

// Keeps the order of the log, so a comparison with the offsets a test sent also checks their
// sequence.
std::vector<std::optional<std::uint64_t>> OffsetsOf(const std::vector<TUploadServerRequest>& requests,
                                                    const std::string& method) {
    std::vector<std::optional<std::uint64_t>> offsets;
    for (const auto& request : requests) {
        if (request.Method == method) {
            offsets.push_back(request.Offset);
        }
    }
    return offsets;
}

TEST(UploadServersTest, TusUploadInChunksIsStoredByteForByte) {
    TUploadServerProcess server(TUploadServer::Tus, TokenNeeded());
    TCurl curl;
    // 3 MiB + 12345 bytes are 3158073, sent as three full chunks at 0, 1048576 and 2097152 and a
    // last one of 12345 bytes at 3145728.
    const std::string content = SampleBytes(3 * kMiB + 12345);
    const std::string size = std::to_string(content.size());

    const TAnswer created = curl.Run({"-X", "POST", "-H", kAuthorization, "-H", kTusResumable, "-H",
                                      "Upload-Length: " + size, server.URL("/files/")});
    ASSERT_EQ(created.Status, 201);
    const std::string location = created.Header("Location");
    // rfind(prefix, 0) == 0 is a starts-with test: the Location must be an absolute URL under
    // /files/ on this server.
    ASSERT_EQ(location.rfind(server.URL("/files/"), 0), 0u) << location;

    std::vector<std::optional<std::uint64_t>> sentOffsets;
    for (std::size_t offset = 0; offset < content.size(); offset += kChunkSize) {
        const std::string chunk = content.substr(offset, kChunkSize);
        const TAnswer patched = curl.Run({"-X", "PATCH", "-H", kAuthorization, "-H", kTusResumable, "-H",
                                          "Upload-Offset: " + std::to_string(offset), "-H",
                                          "Content-Type: application/offset+octet-stream", "--data-binary",
                                          curl.BodyArgument(chunk), location});
        ASSERT_EQ(patched.Status, 204);
        // The server must answer the new end, e.g. 1048576 after the first chunk.
        EXPECT_EQ(patched.Header("Upload-Offset"), std::to_string(offset + chunk.size()));
        sentOffsets.push_back(offset);
    }
    const TAnswer asked = curl.Run({"--head", "-H", kAuthorization, "-H", kTusResumable, location});
    EXPECT_EQ(asked.Status, 200);
    // A HEAD request reports how far the upload got; after all chunks it equals the full size.
    EXPECT_EQ(asked.Header("Upload-Offset"), size);

    const auto stored = server.StoredFiles();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(ReadBytes(stored[0]) == content);
    // The log must show exactly the PATCH offsets sent, in order, and UploadedBytes must sum their
    // bodies to the full size.
    EXPECT_EQ(OffsetsOf(server.Requests(), "PATCH"), sentOffsets);
    EXPECT_EQ(server.UploadedBytes(), content.size());
}

TEST(UploadServersTest, PeerTubeResumableUploadInChunksIsStoredByteForByte) {
    TUploadServerProcess server(TUploadServer::Uploadx, TokenNeeded());
    TCurl curl;
    const std::string content = SampleBytes(3 * kMiB + 12345);
    const std::string size = std::to_string(content.size());

    const TAnswer created = curl.Run(
        {"-X", "POST", "-H", kAuthorization, "-H", "Content-Type: application/json", "-H",
         "X-Upload-Content-Length: " + size, "-H", "X-Upload-Content-Type: video/mp4", "--data-binary",
         R"({"name":"Harbour at dusk","filename":"harbour.mp4","channelId":1})", server.URL(kResumablePath)});
    ASSERT_EQ(created.Status, 201);
    // PeerTube's session address leaves the scheme to the client.
    const std::string location = created.Header("Location");
    const std::string hostAndPath =
        "//127.0.0.1:" + std::to_string(server.Port()) + kResumablePath + "?upload_id=";
    ASSERT_EQ(location.rfind(hostAndPath, 0), 0u) << location;
    // The scheme-relative Location is completed with http, since this server speaks plain HTTP.
    const std::string session = "http:" + location;

    TAnswer last;
    std::vector<std::optional<std::uint64_t>> sentOffsets;
    for (std::size_t offset = 0; offset < content.size(); offset += kChunkSize) {
        const std::string chunk = content.substr(offset, kChunkSize);
        const std::size_t end = offset + chunk.size();
        // Content-Range names the chunk's first and last byte and the total, e.g. "bytes
        // 0-1048575/3158073" for the first chunk.
        last = curl.Run(
            {"-X", "PUT", "-H", kAuthorization, "-H", "Content-Type: application/octet-stream", "-H",
             "Content-Range: bytes " + std::to_string(offset) + "-" + std::to_string(end - 1) + "/" + size,
             "--data-binary", curl.BodyArgument(chunk), session});
        sentOffsets.push_back(offset);
        // Every chunk but the last is answered 308 with the Range received so far; the last
        // chunk's answer is checked after the loop.
        if (end < content.size()) {
            ASSERT_EQ(last.Status, 308);
            EXPECT_EQ(last.Header("Range"), "bytes=0-" + std::to_string(end - 1));
        }
        if (offset == 0) {
            const TAnswer asked =
                curl.Run({"-X", "PUT", "-H", kAuthorization, "-H", "Content-Range: bytes */" + size, "-H",
                          "Content-Length: 0", session});
            EXPECT_EQ(asked.Status, 308);
            EXPECT_EQ(asked.Header("Range"), "bytes=0-" + std::to_string(end - 1));
            sentOffsets.push_back(std::nullopt);
        }
    }
    ASSERT_EQ(last.Status, 200);
    std::smatch uuid;
    const std::string result = last.Body();
    // The finished upload answers the new video's id, short UUID and UUID; group 1 captures the
    // UUID for the watch page.
    const std::regex finished(
        R"re(^[{]"video":[{]"id":\d+,"shortUUID":"\w+","uuid":"([0-9a-f-]+)"[}][}]$)re");
    ASSERT_TRUE(std::regex_search(result, uuid, finished)) << result;
    EXPECT_EQ(curl.Run({"-H", kAuthorization, server.URL("/videos/watch/" + uuid[1].str())}).Status, 200);

    const auto stored = server.StoredFiles();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(ReadBytes(stored[0]) == content);
    EXPECT_EQ(OffsetsOf(server.Requests(), "PUT"), sentOffsets);
    // The progress query carried no body, so the PUT bytes still add up to the file's size.
    EXPECT_EQ(server.UploadedBytes(), content.size());
}

TEST(UploadServersTest, DeletedResumableSessionIsGone) {
    TUploadServerProcess server(TUploadServer::Uploadx);
    TCurl curl;
    const TAnswer created =
        curl.Run({"-X", "POST", "-H", "Content-Type: application/json", "-H", "X-Upload-Content-Length: 3000",
                  "--data-binary", R"({"name":"n","filename":"f.mp4"})", server.URL(kResumablePath)});
    ASSERT_EQ(created.Status, 201);
    const std::string session = "http:" + created.Header("Location");
    ASSERT_EQ(curl.Run({"-X", "PUT", "-H", "Content-Range: bytes 0-999/3000", "--data-binary",
                        curl.BodyArgument(SampleBytes(1000)), session})
                  .Status,
              308);
    // An unfinished upload already has its file in the storage folder, which the DELETE must
    // remove.
    ASSERT_EQ(server.StoredFiles().size(), 1u);

    EXPECT_EQ(curl.Run({"-X", "DELETE", session}).Status, 204);
    EXPECT_TRUE(server.StoredFiles().empty());
    // After the DELETE, even a progress query on the session is answered 404.
    EXPECT_EQ(curl.Run({"-X", "PUT", "-H", "Content-Range: bytes */3000", "-H", "Content-Length: 0", session})
                  .Status,
              404);
}

TEST(UploadServersTest, ResumableSessionNeedsNameAndFilename) {
    TUploadServerProcess server(TUploadServer::Uploadx);
    TCurl curl;
    const TAnswer refused =
        curl.Run({"-X", "POST", "-H", "Content-Type: application/json", "-H", "X-Upload-Content-Length: 3000",
                  "--data-binary", R"({"name":"n"})", server.URL(kResumablePath)});
    EXPECT_EQ(refused.Status, 400);
    EXPECT_NE(refused.Body().find(R"("detail":)"), std::string::npos);
    EXPECT_TRUE(server.StoredFiles().empty());
}

TEST(UploadServersTest, EveryServerRefusesRequestsWithoutItsToken) {
    struct TCase {
        TUploadServer Server;
        std::string Path;
    };
    const TCase cases[] = {
        {TUploadServer::Tus, "/files/"},
        {TUploadServer::Uploadx, kResumablePath},
        {TUploadServer::Misbehaving, "/status/200"},
    };
    // Each case gets its own server and curl, so the log checked below holds only this case's two
    // requests.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Path);
        TUploadServerProcess server(test.Server, TokenNeeded());
        TCurl curl;
        // "Authorization:" alone makes curl send no such header.
        for (const std::string& authorization :
             {std::string("Authorization:"), "Authorization: Bearer wrong-" + kToken}) {
            // The request carries both the tus headers and a JSON body, so the same command suits
            // every server's route.
            const TAnswer refused = curl.Run({"-X", "POST", "-H", authorization, "-H", kTusResumable, "-H",
                                              "Upload-Length: 10", "-H", "Content-Type: application/json",
                                              "--data-binary", "{}", server.URL(test.Path)});
            EXPECT_EQ(refused.Status, 401);
            EXPECT_EQ(refused.Body().rfind(R"({"error":"invalid_token","error_description":")", 0), 0u);
        }
        EXPECT_TRUE(server.StoredFiles().empty());
        // Both refused requests are logged, the first without a token and the second with a wrong
        // one.
        ASSERT_EQ(server.Requests().size(), 2u);
        EXPECT_EQ(server.Requests()[1].Status, 401);
    }
}

// Each test gets a fresh misbehaving server and curl, built before the test body runs.
class MisbehavingServerTest : public testing::Test {
protected:
    // A tus upload of `length` bytes on the route `kind`; returns its Location.
    std::string CreateTusUpload(const std::string& kind, std::size_t length) {
        const TAnswer created =
            FCurl.Run({"-X", "POST", "-H", kTusResumable, "-H", "Upload-Length: " + std::to_string(length),
                       FServer.URL("/tus/" + kind + "/")});
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value; a failed creation still returns whatever Location came back.
        EXPECT_EQ(created.Status, 201);
        return created.Header("Location");
    }

    TAnswer Patch(const std::string& location, std::size_t offset, std::size_t bytes) {
        return FCurl.Run({"-X", "PATCH", "-H", kTusResumable, "-H",
                          "Upload-Offset: " + std::to_string(offset), "-H",
                          "Content-Type: application/offset+octet-stream", "--data-binary",
                          FCurl.BodyArgument(SampleBytes(bytes)), location});
    }

    TUploadServerProcess FServer{TUploadServer::Misbehaving};
    TCurl FCurl;
};

TEST_F(MisbehavingServerTest, TusPatchesAnswerWrongOffsets) {
    struct TCase {
        std::string Kind;
        std::vector<std::size_t> PatchOffsets; // 1000 bytes each
        std::string LastAnswer;
    };
    // For a 3000-byte upload: "stuck" answers 0 after the chunk at 0, "backwards" answers 500
    // after the chunk at 1000, and "past-end" claims 3001, more than the upload's length.
    const TCase cases[] = {
        {"stuck", {0}, "0"},
        {"backwards", {0, 1000}, "500"},
        {"past-end", {0}, "3001"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Kind);
        const std::string location = CreateTusUpload(test.Kind, 3000);
        TAnswer answer;
        for (const std::size_t offset : test.PatchOffsets) {
            answer = Patch(location, offset, 1000);
        }
        EXPECT_EQ(answer.Status, 204);
        EXPECT_EQ(answer.Header("Upload-Offset"), test.LastAnswer);
        // Whatever offset it claims, the server received all 1000 bytes of the last PATCH.
        EXPECT_EQ(FServer.Requests().back().Bytes, 1000u);
    }
}

TEST_F(MisbehavingServerTest, TusCreateNamesAnotherHost) {
    const std::string location = CreateTusUpload("other-host", 3000);
    EXPECT_EQ(location.rfind("http://127.0.0.2:" + std::to_string(FServer.Port()) + "/tus/other-host/", 0),
              0u)
        << location;
}

TEST_F(MisbehavingServerTest, ResumableSessionAnswersTheFirstChunkAsTheLast) {
    const TAnswer created = FCurl.Run({"-X", "POST", "-H", "X-Upload-Content-Length: 3000", "--data-binary",
                                       "{}", FServer.URL("/resumable/every-chunk-ok")});
    // This route answers the creation with 200 rather than 201, and the next request takes its
    // Location as given.
    ASSERT_EQ(created.Status, 200);
    const TAnswer chunk = FCurl.Run({"-X", "PUT", "-H", "Content-Range: bytes 0-999/3000", "--data-binary",
                                     FCurl.BodyArgument(SampleBytes(1000)), created.Header("Location")});
    // A first chunk of 1000 out of 3000 bytes gets the finished answer, a body starting
    // {"video":{, instead of a 308.
    EXPECT_EQ(chunk.Status, 200);
    EXPECT_EQ(chunk.Body().rfind(R"({"video":{)", 0), 0u);
    EXPECT_EQ(FServer.UploadedBytes(), 1000u);
}

TEST_F(MisbehavingServerTest, HugeJsonComesWithoutLength) {
    const TAnswer huge = FCurl.Run({FServer.URL("/json/huge")});
    EXPECT_EQ(huge.Status, 200);
    // An absent header reads as empty; the body comes chunked, and file_size checks it on disk
    // rather than reading over 99 MiB into memory.
    EXPECT_EQ(huge.Header("Content-Length"), "");
    EXPECT_EQ(huge.Header("Transfer-Encoding"), "chunked");
    EXPECT_GT(fs::file_size(huge.BodyFile), 99 * kMiB);
}

TEST_F(MisbehavingServerTest, DeepJsonHasTenThousandLevels) {
    const TAnswer deep = FCurl.Run({FServer.URL("/json/deep")});
    EXPECT_EQ(deep.Status, 200);
    // 10000 opening brackets followed by 10000 closing ones, nested that deep.
    EXPECT_TRUE(deep.Body() == std::string(10000, '[') + std::string(10000, ']'));
}

TEST_F(MisbehavingServerTest, StatusRouteAnswersWithADetail) {
    const TAnswer answer = FCurl.Run({FServer.URL("/status/403")});
    EXPECT_EQ(answer.Status, 403);
    EXPECT_EQ(answer.Body(), R"({"detail":"Answered with status 403."})");
}

// The HTTPS of the servers trusts the same certificate as the catalogue server's.
TEST(UploadServersTest, MisbehavingServerOverHttpsDowngradesALocation) {
    TTempFolder folder;
    // The certificate and key live in folder, which is declared before the server and so outlives
    // it.
    const TTestCertificate certificate = MakeTestCertificate(folder.Path());
    TUploadServerOptions secure;
    secure.CertificateFile = certificate.CertificateFile;
    secure.KeyFile = certificate.KeyFile;
    TUploadServerProcess server(TUploadServer::Misbehaving, secure);
    // With a certificate, the origin switches to https.
    ASSERT_EQ(server.URL("/").rfind("https://127.0.0.1:", 0), 0u);
    TCurl curl;
    const TAnswer created =
        curl.Run({"--cacert", certificate.CertificateFile.string(), "-X", "POST", "-H", kTusResumable, "-H",
                  "Upload-Length: 3000", server.URL("/tus/downgrade/")});
    EXPECT_EQ(created.Status, 201);
    // The Location on this route comes back as http on the same host and port, although the
    // request went over https.
    EXPECT_EQ(created.Header("Location")
                  .rfind("http://127.0.0.1:" + std::to_string(server.Port()) + "/tus/downgrade/", 0),
              0u);
}

} // namespace
} // namespace quillora::test
