/*
 * Checks how the command-line program uses the user's own websites file, OwnWebsites.xml in the
 * program folder, beside the signed demo catalogue. Each test writes that file through WriteOwn,
 * runs the program as a child with RunCli, and reads its exit code, standard output and error, and
 * where needed the saved queue. The cases cover how the listing marks own entries and lets one
 * replace an installed website of the same name, a file that others may write, an upload to an own
 * website with no signature file, and what "catalogue check" reports for a missing, valid,
 * incomplete and malformed file.
 */
#include "CliFixture.h"
#include "common/uFileUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using test::RunCli;
using test::TRun;
using ::testing::HasSubstr;
using ::testing::Not;

// A website for the demo website's open upload, with a form that needs no account.
std::string OpenUploadService(const std::string& name, int port) {
    // The Uploader fetches the open upload page, takes the hidden token from it into UPLOAD_TOKEN,
    // posts token, title and file as a multipart form, and reads VIDEO_URL from the answer's
    // video-url link; the port is the fixture's demo website's.
    return R"(  <Service name=")" + name + R"(">
    <FormBuilder LoginRequired="false">
      <uploadfile Name="File"/>
      <title Name="Title" MinLength="1"/>
    </FormBuilder>
    <Uploader>
      <setkeyword param="SITE">http://127.0.0.1:)" +
           std::to_string(port) + R"(</setkeyword>
      <get>%SITE%/open/upload</get>
      <parsekeyword param="UPLOAD_TOKEN">name="token" value="%PARAM%"</parsekeyword>
      <post type="multiform" URL="%SITE%/open/upload" ProgressInit="true">
        <prop name="token">%UPLOAD_TOKEN%</prop>
        <prop name="title">%TITLE%</prop>
        <propfile name="video">%_FILE_%</propfile>
      </post>
      <parsekeyword param="VIDEO_URL">id="video-url" href="%PARAM%"</parsekeyword>
    </Uploader>
  </Service>
)";
}

// Websites of the user's own beside the signed demo catalogue: a new one, and one that replaces the
// installed "DemoTube" (which needs an account) by one that needs none.
std::string OwnCatalogueText(int port) {
    // Two services, so "catalogue check" counts 2 websites; the second reuses the installed name
    // DemoTube, which the listing test expects to see only once.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Websites>\n" +
           OpenUploadService("My Open Tube", port) + OpenUploadService("DemoTube", port) + "</Websites>\n";
}

class OwnWebsitesTest : public test::QueueCommandsTest {
protected:
    void SetUp() override {
        // The folder's mode is replaced, not added to, so it ends as exactly 0750: owner all,
        // group read and enter, others nothing.
        QueueCommandsTest::SetUp();
        // What the user's umask would leave is not what the tests are about.
        fs::permissions(Program(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                        fs::perm_options::replace);
    }

    fs::path Program() const { return FFolder.Path() / "program"; }
    fs::path OwnFile() const { return Program() / "OwnWebsites.xml"; }

    // Mode 0600 leaves only the owner able to write; the refusal test widens it afterwards to see
    // the file turned down.
    void WriteOwn(const std::string& xml) const { WriteFileAtomically(OwnFile(), xml, 0600); }
};

// The text listing puts own entries first, marked "(own)", and shows DemoTube once, as the own
// entry without "(needs an account)", while the installed DemoTube Open stays unmarked.
TEST_F(OwnWebsitesTest, WebsitesMarksOwnEntriesAndAReplacedOneShowsOnce) {
    WriteOwn(OwnCatalogueText(FWebsite.Port()));
    const TRun text = RunCli({"websites"});
    ASSERT_EQ(text.ExitCode, 0) << text.Err;
    EXPECT_EQ(text.Out, "My Open Tube  (own)\nDemoTube  (own)\nDemoTube Open\n");
    EXPECT_EQ(text.Err, "");

    const TRun json = RunCli({"websites", "--json"});
    ASSERT_EQ(json.ExitCode, 0) << json.Err;
    EXPECT_THAT(json.Out, HasSubstr("{\"name\":\"My Open Tube\",\"own\":true,"));
    EXPECT_THAT(json.Out, HasSubstr("{\"name\":\"DemoTube Open\",\"own\":false,"));
    EXPECT_TRUE(test::IsJsonLines(json.Out)) << json.Out;

    const TRun show = RunCli({"websites", "show", "My Open Tube"});
    ASSERT_EQ(show.ExitCode, 0) << show.Err;
    EXPECT_THAT(show.Out, HasSubstr("One of your own websites, from " + OwnFile().string() + "\n"));
    EXPECT_THAT(RunCli({"websites", "show", "DemoTube Open"}).Out, Not(HasSubstr("your own")));
}

TEST_F(OwnWebsitesTest, ARefusedOwnFileSaysWhyAndTheInstalledWebsitesStay) {
    WriteOwn(OwnCatalogueText(FWebsite.Port()));
    // Write access for others is enough for the whole file to be refused: the listing falls back
    // to the installed catalogue, where DemoTube needs an account, yet the command still exits 0
    // and only warns on standard error.
    fs::permissions(OwnFile(), fs::perms::others_write, fs::perm_options::add);
    const TRun run = RunCli({"websites"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "DemoTube  (needs an account)\nDemoTube Open\n");
    EXPECT_THAT(run.Err, HasSubstr("quillora-cli: Your own websites are not used: others may change \"" +
                                   OwnFile().string() + "\""));
}

TEST_F(OwnWebsitesTest, AnUploadToAnOwnWebsiteNeedsNoSignature) {
    WriteOwn(OwnCatalogueText(FWebsite.Port()));
    // No .sig file lies beside the own file, so the upload below succeeds without any signature.
    ASSERT_FALSE(fs::exists(OwnFile().string() + ".sig"));
    const TRun add = RunCli({"add", FFirst, "--website", "My Open Tube", "--batch", FBatch});
    ASSERT_EQ(add.ExitCode, 0) << add.Err;
    const TRun run = RunCli({"upload", "--json", "--batch", FBatch});
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_THAT(run.Out, HasSubstr("\"result\":\"ok\",\"status\":\"Uploaded\",\"url\":\"" +
                                   FWebsite.URL("/watch/1") + "\""));
    // The demo website stores its first upload as "1" and serves it at /watch/1; the stored bytes
    // match the queued file.
    EXPECT_EQ(ReadWholeFile(FWebsite.Storage() / "1"), ReadWholeFile(FFirst));
    // The queue keeps the plain name.
    EXPECT_EQ(Queue().at(0)->Website, "My Open Tube");
}

TEST_F(OwnWebsitesTest, CheckWithoutAFileChecksTheOwnWebsites) {
    // With no file argument the check reads OwnFile; when it is absent the command exits 1 and
    // names the path.
    const TRun missing = RunCli({"catalogue", "check"});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_THAT(missing.Err, HasSubstr("there is no file \"" + OwnFile().string() + "\""));

    WriteOwn(OwnCatalogueText(FWebsite.Port()));
    const TRun clean = RunCli({"catalogue", "check"});
    EXPECT_EQ(clean.ExitCode, 0) << clean.Out << clean.Err;
    EXPECT_EQ(clean.Err, OwnFile().string() + ": 2 websites, no problems\n");

    // A service whose Uploader never sets VIDEO_URL is reported on standard output as a problem,
    // with the line where its <Uploader> stands in this text, 4.
    WriteOwn(
        "<Websites>\n  <Service name=\"Mine\">\n    <FormBuilder/>\n    <Uploader><get>x</get></Uploader>\n"
        "  </Service>\n</Websites>\n");
    const TRun problem = RunCli({"catalogue", "check"});
    EXPECT_EQ(problem.ExitCode, 1);
    EXPECT_THAT(problem.Out, HasSubstr("Mine: <Uploader> at line 4: no command sets VIDEO_URL"));

    WriteOwn("<Websites>\n  <Service name=\"Mine\">\n</Websites>\n");
    const TRun broken = RunCli({"catalogue", "check"});
    EXPECT_EQ(broken.ExitCode, 1);
    EXPECT_THAT(broken.Err, HasSubstr("at line 3"));
}

} // namespace
} // namespace quillora
