/*
 * Runs quillora-cli's WordPress catalogue entry against a real WordPress that a gtest global
 * environment installs once for the whole test program, together with an author, a subscriber and
 * a second author whose application password is revoked. Each fixture writes the signed catalogue
 * into a temporary program folder, saves an account, adds one row and runs upload, then rereads
 * the batch file. Successful uploads are checked against the site's uploads folder and its REST
 * media list. Refusals check that the row stays queued with status Error and the expected reason,
 * and a bound but never listening port stands in for a site that is down.
 */
#include "CatalogueTrust.h"
#include "CliProcess.h"
#include "TestEnvironment.h"
#include "VideoClips.h"
#include "WordPressServer.h"
#include "application/uBatchFile.h"
#include "common/uFileUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <sys/socket.h>
#include <unistd.h>

// The catalogue's WordPress entry against a real WordPress: quillora-cli adds a video for the website
// and uploads it as a user does, and the site's own REST API shows what it stored.
namespace quillora {
namespace {

namespace fs = std::filesystem;
using test::RunCli;
using test::TRun;
using test::TWordPressAccount;
using test::TWordPressServer;
using ::testing::HasSubstr;

// Names the catalogue entry both for the saved account and for each added row, so that the upload
// finds the account under the same name.
const std::string kWebsite = "WordPress";
// Newlines, quotes and a blank line must come back unchanged in the media item's raw description.
const std::string kDescription = "A walk along the harbour.\nSecond line, \"quoted\".\n\nAfter a blank line.";
// Mixes an em dash, guillemets and Cyrillic letters, so the raw caption shows the text arrived
// without any change to its encoding.
const std::string kCaption = "Filmed at dusk — «Гавань»";
const std::string kAltText = "A harbour with \"boats\" at dusk";

// A port of 127.0.0.1 that refuses connections for as long as the object lives: bound, never listening,
// so that nothing else can take it meanwhile.
class TClosedPort {
public:
    // SOCK_CLOEXEC keeps the socket out of the quillora-cli processes the tests start. The address
    // keeps port 0 from its zeroed init, so bind takes a free port and getsockname reads back
    // which one.
    TClosedPort() : FSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // A failed socket() short-circuits before bind is tried; any of the three failures throws,
        // so an object never exists without a bound port.
        if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot bind a port of 127.0.0.1");
        }
        // sin_port is in network byte order; ntohs turns it into the number written into URL().
        FPort = ntohs(address.sin_port);
    }
    ~TClosedPort() { ::close(FSocket); }
    // Copying is deleted so that only one object owns and closes the socket.
    TClosedPort(const TClosedPort&) = delete;
    TClosedPort& operator=(const TClosedPort&) = delete;

    // No slash at the end, the same form as the site addresses the refusal cases use.
    std::string URL() const { return "http://127.0.0.1:" + std::to_string(FPort); }

private:
    int FSocket = -1;
    int FPort = 0;
};

// The site and its accounts, set up once for the whole test program, since installing WordPress takes a
// while, and stopped after its last test.
class TWordPressSite : public ::testing::Environment {
public:
    // Any exception while installing or adding users is caught and kept in Error, and Server is
    // left null, so each test's SetUp fails with that message rather than leaving the program
    // without a site.
    void SetUp() override {
        try {
            Server = std::make_unique<TWordPressServer>();
            Author = Server->AddUser("alice", "author");
            Subscriber = Server->AddUser("sam", "subscriber");
            Revoked = Server->AddUser("rita", "author");
            // Only rita's application password is revoked; her account stays an author, so her
            // refusal comes from the password alone.
            Server->RevokePassword(Revoked);
        } catch (const std::exception& error) {
            Error = error.what();
            Server.reset();
        }
    }
    // Runs after the last test and stops the site by destroying the server.
    void TearDown() override { Server.reset(); }

    // Static inline members let each fixture reach the one site and its accounts without passing
    // them around.
    static inline std::unique_ptr<TWordPressServer> Server;
    static inline std::string Error;
    static inline TWordPressAccount Author;
    static inline TWordPressAccount Subscriber;
    static inline TWordPressAccount Revoked;
};

// Registering at static initialisation puts the environment in place before the tests run; gtest
// takes ownership of the new object, and the pointer is kept only to make the call.
[[maybe_unused]] const ::testing::Environment* const kSite =
    ::testing::AddGlobalTestEnvironment(new TWordPressSite);

// The entry's file signed as the program's own catalogue, and a queue of one row for the website.
class WordPressTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stops every test at once when the site could not be set up, printing the reason kept by
        // the environment.
        ASSERT_NE(TWordPressSite::Server, nullptr) << TWordPressSite::Error;
        FFolder.Write("program/Lang/English.xml", test::SourceFile("data/Lang/English.xml"));
        test::SignWithTestKey(FFolder.Write("program/UploadServices.enc",
                                            test::SourceFile("data/catalogue/websites/WordPress.xml")));
    }

    // The file's extension comes from `name` unchanged, which is how the .ts case gets a file type
    // the site refuses.
    fs::path Video(const std::string& name) const {
        const fs::path file = FFolder.Path() / "videos" / name;
        fs::create_directories(file.parent_path());
        test::WriteVideoClip(file, 1);
        return file;
    }

    void SaveAccount(const std::string& user, const std::string& password) const {
        const TRun saved =
            RunCli({"account", "set", kWebsite, "--username", user, "--password-stdin"}, password + "\n");
        ASSERT_EQ(saved.ExitCode, 0) << saved.Err;
    }

    // `site` is written into the row as given: the base address for uploads, or a changed or
    // unreachable one for refusals.
    void AddRow(const fs::path& video, const std::string& title, const std::string& site) const {
        const TRun added =
            RunCli({"add", video.string(), "--website", kWebsite, "--title", title, "--description",
                    kDescription, "--field", "SITE=" + site, "--field", "CAPTION=" + kCaption, "--field",
                    "ALT_TEXT=" + kAltText, "--batch", FBatch});
        ASSERT_EQ(added.ExitCode, 0) << added.Out << added.Err;
    }

    TRun Upload() const { return RunCli({"upload", "--batch", FBatch}); }

    std::vector<TUploadItemPtr> Rows() const { return LoadBatchFile(FBatch); }

    // The media item of the site whose file is at `sourceURL`, as the site shows it to its editors.
    static nlohmann::json MediaItemOf(const std::string& sourceURL) {
        const nlohmann::json items = nlohmann::json::parse(
            Site().RestGet("/wp/v2/media?context=edit&per_page=100", TWordPressSite::Author));
        for (const auto& item : items) {
            if (item.value("source_url", "") == sourceURL) {
                return item;
            }
        }
        // A non-fatal failure: the test goes on with an empty JSON value and its later checks fail
        // too.
        ADD_FAILURE() << "the site lists no media item with the file " << sourceURL;
        return {};
    }

    // Dereferences the shared server, which SetUp has already checked is not null.
    static const TWordPressServer& Site() { return *TWordPressSite::Server; }

    // Members are built in order, so FFolder exists before the batch path and the environment
    // variables are taken from its path.
    test::TTempFolder FFolder;
    std::string FBatch = (FFolder.Path() / "queue.xml").string();
    // The program, config and data folders all point inside the temporary folder, so the saved
    // account and settings of one test stay apart from the user's and from other tests.
    test::TScopedEnv FProgramEnv{"QUILLORA_PROGRAM_FOLDER", (FFolder.Path() / "program").string()};
    test::TScopedEnv FConfigEnv{"XDG_CONFIG_HOME", (FFolder.Path() / "config").string()};
    test::TScopedEnv FDataEnv{"XDG_DATA_HOME", (FFolder.Path() / "data").string()};
};

struct TTitleCase {
    std::string Name;
    std::string Title;
    std::string FileStem; // of the file's name on the site, which WordPress may number ("-1")

    friend void PrintTo(const TTitleCase& testCase, std::ostream* out) { *out << testCase.Name; }
};

class WordPressUploadTest : public WordPressTest, public ::testing::WithParamInterface<TTitleCase> {};

TEST_P(WordPressUploadTest, TheVideoAndItsTextsLandInTheMediaLibrary) {
    const fs::path video = Video("Evening walk.mp4");
    SaveAccount(TWordPressSite::Author.User, TWordPressSite::Author.Password);
    // An empty path gives the site's plain address, the form the entry accepts.
    AddRow(video, GetParam().Title, Site().URL(""));

    const TRun upload = Upload();
    ASSERT_EQ(upload.ExitCode, 0) << upload.Out << upload.Err;
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    const TUploadItem& row = *rows.front();
    ASSERT_EQ(row.Results.Status, "Uploaded") << row.ErrorText;

    // The whole embed code must be exactly one video tag; its source attribute is captured as the
    // address of the stored file.
    std::smatch embed;
    ASSERT_TRUE(std::regex_match(row.Results.EmbedCode, embed,
                                 std::regex(R"re(<video controls src="([^"]+)"></video>)re")))
        << row.Results.EmbedCode;
    const std::string sourceURL = embed[1];
    const std::string uploads = Site().URL("/wp-content/uploads/");
    ASSERT_THAT(sourceURL, ::testing::StartsWith(uploads));
    // The path under the uploads folder, e.g. a four-digit and a two-digit folder, then
    // "vening-walk" or "vening-walk-1" and ".mp4": as the expected stems show, the name follows
    // the title's ASCII letters, with É, quotes and Cyrillic dropped.
    const std::string storedName = sourceURL.substr(uploads.size());
    EXPECT_THAT(storedName,
                ::testing::MatchesRegex("[0-9]{4}/[0-9]{2}/" + GetParam().FileStem + "(-[0-9]+)?\\.mp4"));
    // Reads the file from the site's own disk, so the bytes are compared as WordPress stored them,
    // not as the web server serves them.
    EXPECT_EQ(ReadWholeFile(Site().UploadsFolder() / storedName), ReadWholeFile(video));

    const nlohmann::json item = MediaItemOf(sourceURL);
    // The row's video URL must be the attachment page the site reports as its link, not the file's
    // address.
    EXPECT_EQ(row.Results.VideoURL, item.value("link", ""));
    EXPECT_THAT(row.Results.VideoURL, ::testing::StartsWith(Site().URL("/")));
    EXPECT_EQ(item["title"]["raw"], GetParam().Title);
    EXPECT_EQ(item["description"]["raw"], kDescription);
    EXPECT_EQ(item["caption"]["raw"], kCaption);
    // alt_text is a plain string in the REST answer, unlike the title, description and caption,
    // which sit under "raw".
    EXPECT_EQ(item["alt_text"], kAltText);
    EXPECT_EQ(item["mime_type"], "video/mp4");
}

INSTANTIATE_TEST_SUITE_P(Titles, WordPressUploadTest,
                         ::testing::Values(TTitleCase{"QuotesAndLettersOfManyLanguages",
                                                      "Évening \"walk\" – Ночь", "vening-walk"},
                                           // No letter of ASCII to name the file by.
                                           TTitleCase{"NoLetterOfAscii", "Ночь у моря", "video"}),
                         [](const auto& testCase) { return testCase.param.Name; });

enum class TAccount { Author, WrongPassword, Revoked, Subscriber };

struct TRefusalCase {
    std::string Name;
    TAccount Account;
    std::string VideoName;
    std::string SitePath; // after the site's address; kSiteDown for an address that refuses connections
    std::string Reason;   // what the row's error text holds

    friend void PrintTo(const TRefusalCase& testCase, std::ostream* out) { *out << testCase.Name; }
};

const std::string kSiteDown = "(site down)";

class WordPressRefusalTest : public WordPressTest, public ::testing::WithParamInterface<TRefusalCase> {
protected:
    // Turns the case's account into the name and password to save; the wrong password keeps the
    // author's name and has the shape of an application password, six groups of four letters, so
    // only its value is wrong.
    TWordPressAccount Account() const {
        switch (GetParam().Account) {
        case TAccount::Author:
            return TWordPressSite::Author;
        case TAccount::WrongPassword:
            return {.User = TWordPressSite::Author.User, .Password = "abcd EFGH ijkl MNOP qrst UVWX"};
        case TAccount::Revoked:
            return TWordPressSite::Revoked;
        case TAccount::Subscriber:
            return TWordPressSite::Subscriber;
        }
        // Reached only for a value outside the four cases, giving an empty account.
        return {};
    }
};

TEST_P(WordPressRefusalTest, TheRowFailsWithTheSitesReasonAndStaysQueued) {
    const fs::path video = Video(GetParam().VideoName);
    SaveAccount(Account().User, Account().Password);
    // Made for every case but used only for SiteDown; it lives until the end of the test, so the
    // port stays unreachable through the upload.
    const TClosedPort closedPort;
    AddRow(video, "Evening walk",
           GetParam().SitePath == kSiteDown ? closedPort.URL() : Site().URL(GetParam().SitePath));

    // The exit code is not checked here; the row's status and error text carry the result.
    Upload();
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u) << "the queue still holds the row";
    // The row is still the same video's, not a replacement.
    EXPECT_EQ(rows.front()->Filename, video.string());
    EXPECT_EQ(rows.front()->Results.Status, "Error");
    EXPECT_THAT(rows.front()->ErrorText, HasSubstr(GetParam().Reason));
    EXPECT_TRUE(rows.front()->Results.VideoURL.empty());
}

// Reasons are matched as substrings: a refused login shows the program's own words, a wrong path a
// 404, an address ending in a slash is rejected by the program, and an unreachable site gives the
// transfer library's connection error.
INSTANTIATE_TEST_SUITE_P(
    Refusals, WordPressRefusalTest,
    ::testing::Values(
        // A refused account shows as the program's own text; the site's words go to the debug log.
        TRefusalCase{"WrongApplicationPassword", TAccount::WrongPassword, "Evening walk.mp4", "",
                     "did not accept the user name or password"},
        TRefusalCase{"RevokedApplicationPassword", TAccount::Revoked, "Evening walk.mp4", "",
                     "did not accept the user name or password"},
        TRefusalCase{"SubscriberMayNotUpload", TAccount::Subscriber, "Evening walk.mp4", "",
                     "Sorry, you are not allowed to create posts as this user."},
        TRefusalCase{"FileTypeTheSiteRefuses", TAccount::Author, "Evening walk.ts", "",
                     "Sorry, you are not allowed to upload this file type."},
        TRefusalCase{"AddressWithoutWordPress", TAccount::Author, "Evening walk.mp4", "/no/wordpress/here",
                     "404"},
        TRefusalCase{"AddressWithASlashAtTheEnd", TAccount::Author, "Evening walk.mp4", "/",
                     "is not a site address like https://example.org"},
        TRefusalCase{"SiteDown", TAccount::Author, "Evening walk.mp4", kSiteDown,
                     "Couldn't connect to server"}),
    [](const auto& testCase) { return testCase.param.Name; });

} // namespace
} // namespace quillora
