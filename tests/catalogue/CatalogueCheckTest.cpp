/*
 * Tests CheckCatalogue and KeywordReferences on catalogue XML, either inline or read from the
 * source tree. Problems parses a text, runs the check and formats each problem as "website:
 * <element> at line N: message", so tests compare whole lines in report order. The script tables
 * wrap each script in a one-website catalogue that ends by setting VIDEO_URL. A script with no
 * mistakes then yields no problems at all. Two tests read QUILLORA_SOURCE_DIR and expect the
 * shipped catalogues to pass.
 */
#include "common/uFileUtils.h"
#include "engine/uCatalogueCheck.h"

#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> Problems(const std::string& xml) {
    std::vector<std::string> lines;
    // "check.xml" is only the name given to the parsed document.
    for (const TCatalogueProblem& problem : CheckCatalogue(TXMLDocument::Parse(xml, "check.xml"))) {
        lines.push_back(FormatProblem(problem));
    }
    return lines;
}

struct TReferenceCase {
    // Names are expected in order of appearance, duplicates kept.
    std::string Text;
    std::vector<std::string> Names;
};

class KeywordReferenceTest : public ::testing::TestWithParam<TReferenceCase> {};

TEST_P(KeywordReferenceTest, FindsTheNamesBetweenPercentSigns) {
    EXPECT_EQ(KeywordReferences(GetParam().Text), GetParam().Names);
}

// The cases show that names may hold underscores and mixed case, and that lone percent signs, %%
// and percent-encoded bytes give nothing. A ":json" or ":URL" escape after a name still yields the
// name, while an unknown escape yields nothing.
INSTANTIATE_TEST_SUITE_P(
    Texts, KeywordReferenceTest,
    ::testing::Values(TReferenceCase{"%SITE%/login?u=%USERNAME%", {"SITE", "USERNAME"}},
                      TReferenceCase{"%TITLE%%DESCRIPTION%", {"TITLE", "DESCRIPTION"}},
                      TReferenceCase{"100% of %_FILE_%", {"_FILE_"}},
                      // Percent-encoded bytes are no references, also when two stand side by side.
                      TReferenceCase{"caf%C3%A9 and %2F%ID%", {"ID"}},
                      TReferenceCase{"50% off, 20% more", {}}, TReferenceCase{"%%", {}},
                      TReferenceCase{"id=%PARAM%;", {"PARAM"}},
                      // An escape reads the keyword before it; an unknown one is no reference.
                      TReferenceCase{R"({"name": "%TITLE:json%", "q": "%Tags:URL%"})", {"TITLE", "Tags"}},
                      TReferenceCase{"%TITLE:shout%", {}}));

TEST(CatalogueCheckTest, ReportsEveryProblemWithItsWebsiteElementAndLine) {
    const std::string catalogue = R"(<Services>
  <Service name="Good">
    <FormBuilder><customfield Name="CODE"/></FormBuilder>
    <Uploader>
      <get>http://a/%Code%?u=%USERNAME%&amp;p=%C3%A9</get>
      <parsekeyword param="VIDEO_URL">href="%PARAM%"</parsekeyword>
    </Uploader>
  </Service>
  <Service>
    <FormBuilder/>
    <Uploader><setkeyword param="VIDEO_URL">%TITLE%</setkeyword></Uploader>
  </Service>
  <Service name="NoParts"/>
  <service name="Lower"/>
  <Service name="Broken">
    <FormBuilder>
      <customfield DisplayName="Extra"/>
      <customfield Name="EXTRA"/>
      <category dictionary="Missing"/>
    </FormBuilder>
    <Uploader>
      <fetch>x</fetch>
      <get ProgressInit="yes" Timeout="5">%SITE%/a</get>
      <setkeyword param="SITE">http://x</setkeyword>
      <get>%site%/%Extra%/%title%</get>
      <post type="json">%SITE%</post>
      <post type="multiform">
        <prop name="a">%TOKEN%</prop>
        <file name="b"/>
      </post>
      <post URL="x" PostQuery="a=%C3%A9&amp;b=%TOKEN%">%SITE%/p</post>
      <parsekeyword param="TOKEN">%PARAM%"</parsekeyword>
      <parsekeyword param="ID">no marker</parsekeyword>
      <setkeyword param="VIDEO_URL">http://fixed</setkeyword>
      <setkeyword>%TOKEN%</setkeyword>
      <get><b>x</b></get>
      stray text
    </Uploader>
  </Service>
  <Service name="Good"><FormBuilder/><Uploader/></Service>
</Services>
)";
    EXPECT_THAT(
        Problems(catalogue),
        ElementsAre(
            "(website without a name): <Service> at line 9: the website has no name",
            "NoParts: <Service> at line 13: the website has no FormBuilder element",
            "NoParts: <Service> at line 13: the website has no Uploader element",
            "Lower: <service> at line 14: it is listed as a website, but only an element named exactly "
            "\"Service\" has a form and a script",
            "Broken: <customfield> at line 17: the custom field has no \"Name\", so no script can read its "
            "value",
            "Broken: <fetch> at line 22: unknown command; it is skipped",
            "Broken: <get> at line 23: unknown attribute \"Timeout\"",
            "Broken: <get> at line 23: \"ProgressInit\" is \"yes\", neither true nor false (read as false)",
            "Broken: <get> at line 23: reads the keyword %SITE%, which neither the item nor an earlier "
            "command "
            "sets",
            "Broken: <post> at line 26: unknown post type \"json\"; nothing is sent",
            "Broken: <post> at line 27: the multiform post has no \"URL\"",
            "Broken: <prop> at line 28: reads the keyword %TOKEN%, which neither the item nor an earlier "
            "command "
            "sets",
            "Broken: <file> at line 29: only prop and propfile belong in a multiform post; this is ignored",
            "Broken: <post> at line 31: unknown attribute \"URL\"",
            "Broken: <post> at line 31: reads the keyword %TOKEN%, which neither the item nor an earlier "
            "command "
            "sets",
            "Broken: <parsekeyword> at line 32: the pattern begins with %PARAM%, so it never finds a value",
            "Broken: <parsekeyword> at line 33: the pattern has no %PARAM%, so it never finds a value",
            "Broken: <setkeyword> at line 34: VIDEO_URL is set only from a text with a keyword reference; "
            "this "
            "one is ignored",
            "Broken: <setkeyword> at line 35: the command has no \"param\" to set",
            "Broken: <get> at line 36: the element must hold text only, not elements",
            "Broken: <Uploader> at line 21: text outside any command is ignored: \"stray text\"",
            "Broken: <Uploader> at line 21: no command sets VIDEO_URL, so every upload ends without the "
            "video's "
            "address",
            "Good: <Service> at line 40: a website of this name comes first at line 2, so this one is never "
            "used",
            "Good: <Uploader> at line 40: no command sets VIDEO_URL, so every upload ends without the "
            "video's "
            "address"));
}

// The commands for web APIs: each mistake a catalogue author can make in them, one script each.
struct TScriptCase {
    std::string Script;
    // Expected text of one reported problem.
    std::string Problem; // empty: none
};

// Each script, followed by a command that sets VIDEO_URL from `videoURL`, checked as one website.
void ExpectScriptProblems(const std::vector<TScriptCase>& cases, const std::string& videoURL) {
    for (const auto& c : cases) {
        // Shows the failing script in the test output.
        SCOPED_TRACE(c.Script);
        const auto problems = Problems(R"(<Services><Service name="Api"><FormBuilder/><Uploader>)" +
                                       c.Script + R"(<setkeyword param="VIDEO_URL">)" + videoURL +
                                       "</setkeyword></Uploader></Service></Services>");
        if (c.Problem.empty()) {
            EXPECT_THAT(problems, IsEmpty());
        } else {
            EXPECT_THAT(problems, ::testing::Contains(::testing::HasSubstr(c.Problem)));
        }
    }
}

TEST(CatalogueCheckTest, ReportsTheMistakesOfRequestsAndUploadsInChunks) {
    const std::vector<TScriptCase> cases = {
        {R"(<request method="PUT" url="http://a/v" expect="2xx, 308"><header name="Authorization">Bearer %PASSWORD%</header>
            <file type="video/mp4" offset="0" length="10">%_FILE_%</file></request>)",
         ""},
        {R"(<request url="http://a" method="FETCH"/>)", "the method \"FETCH\" is none of GET"},
        {R"(<request/>)", "the request has no \"url\""},
        {R"(<request url="http://a" expect="ok"/>)", "\"expect\" is \"ok\"; write HTTP statuses"},
        {R"(<request url="http://a"><header name="Content-Length">5</header></request>)",
         "Quillora sets the header \"Content-Length\" itself"},
        {R"(<request url="http://a"><header>x</header></request>)", "the header has no \"name\""},
        {R"(<request url="http://a"><body>a</body><prop name="b">c</prop></request>)",
         "a request has one body"},
        {R"(<request url="http://a"><metadata name="a">b</metadata></request>)",
         "does not belong in <request>"},
        {R"(<request url="http://a" timeout="5"/>)", "unknown attribute \"timeout\""},
        {R"(<request url="http://a"/><parsejson param="ID" path="items[x]"/>)",
         "the JSON path \"items[x]\" cannot match"},
        {R"(<request url="http://a"/><parsejson path="id"/>)", "the command has no \"param\" to set"},
        {R"(<request url="http://a"/><parseheader param="L"/>)", "the command names no header to read"},
        {R"(<request url="http://a"/><parsejson param="T" path="token" secret="yes"/>)",
         "\"secret\" is \"yes\""},
        {R"(<require keyword="TOKEN"/>)", "reads the keyword %TOKEN%, which neither"},
        {R"(<resumable protocol="ftp" url="http://a"/>)", "unknown protocol \"ftp\""},
        {R"(<resumable protocol="tus" url="http://a" chunksize="0"/>)",
         "\"chunksize\" is \"0\", not a whole number of at least 1"},
        {R"(<resumable protocol="tus" url="http://a"><body>{}</body></resumable>)",
         "does not belong in <resumable>"},
        {R"(<resumable protocol="google" url="http://a"><metadata name="a">b</metadata></resumable>)",
         "does not belong in <resumable>"},
        {R"(<resumable protocol="chunked" url="http://a"><prop name="o">%_OFFSET_%</prop></resumable>)",
         "has no propfile"},
        {R"(<resumable protocol="chunked" url="http://a" offsetpath="upload.offset"><propfile name="c">%_FILE_%</propfile>
            <afterchunk><parsejson param="KEY" path="upload.filekey"/><get>http://a</get></afterchunk></resumable>)",
         "only commands that read an answer may follow a chunk"},
        {R"(<resumable protocol="tus" url="http://a" offsetpath="x"/>)", "read only by the chunked protocol"},
    };
    ExpectScriptProblems(cases, "%_STATUS_%");
}

TEST(CatalogueCheckTest, ReportsTheMistakesOfConditions) {
    const std::vector<TScriptCase> cases = {
        {R"(<request url="http://a"/><parsejson param="ERROR" path="error.info"/>
            <if keyword="ERROR"><fail>The website said: %ERROR%</fail></if>
            <if keyword="_FILESIZE_" above="%_FILESIZE_%" not="true"><setkeyword param="A">x</setkeyword>
              <else><if keyword="TITLE" matches="[a-z]+"><setkeyword param="A">y</setkeyword></if></else></if>
            <resumable protocol="chunked" url="http://a"><propfile name="c">%_FILE_%</propfile>
              <afterchunk><if keyword="_STATUS_" equals="500"><fail/></if></afterchunk></resumable>
            <setkeyword param="B">%A%</setkeyword>)",
         ""},
        {R"(<if equals="x"/>)", "the condition names no keyword to check"},
        {R"(<if keyword="TITLE" equals="a" above="1"/>)", "a condition makes one comparison"},
        {R"(<if keyword="TITLE" above="big"/>)", "\"above\" is \"big\", not a whole number"},
        {R"(<if keyword="TITLE" matches="(["/>)", "is no regular expression"},
        {R"(<if keyword="TITLE" not="maybe"/>)", "\"not\" is \"maybe\""},
        {R"(<if keyword="TITLE" when="now"/>)", "unknown attribute \"when\""},
        {R"(<if keyword="NOT_SET_YET"/>)", "reads the keyword %NOT_SET_YET%, which neither"},
        {R"(<if keyword="TITLE"><verifyloginstart/></if>)", "not inside a condition"},
        {R"(<if keyword="TITLE"><fetch/></if>)", "unknown command"},
        {R"(<fail>%NOT_SET_YET%</fail>)", "reads the keyword %NOT_SET_YET%"},
        {R"(<resumable protocol="chunked" url="http://a"><propfile name="c">%_FILE_%</propfile>
              <afterchunk><if keyword="_STATUS_"><get>http://a</get></if></afterchunk></resumable>)",
         "only commands that read an answer may follow a chunk"},
    };
    // Another keyword reference for VIDEO_URL, so the wrapper adds no problem of its own.
    ExpectScriptProblems(cases, "%_FILENAME_%");
}

TEST(CatalogueCheckTest, TheExampleCataloguesAndTheInstalledWebsitesAreClean) {
    // The test fails at once if the variable is not set.
    const char* source = std::getenv("QUILLORA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    // Every file in both folders must check clean. A missing folder makes directory_iterator
    // throw.
    for (const char* folder : {"data/catalogue/examples", "data/catalogue/websites"}) {
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(source) / folder)) {
            SCOPED_TRACE(entry.path().string());
            EXPECT_THAT(Problems(ReadWholeFile(entry.path())), IsEmpty());
        }
    }
}

TEST(CatalogueCheckTest, ACatalogueWithoutWebsitesIsAProblem) {
    // A catalogue holding only a comment is treated like one that is empty.
    for (const std::string xml :
         {"<Services>\n<!-- nothing yet -->\n</Services>", "<Services>\n</Services>"}) {
        EXPECT_THAT(Problems(xml),
                    ElementsAre("(website without a name): <Services> at line 1: the catalogue holds no "
                                "\"Service\" element"))
            << xml;
    }
}

TEST(CatalogueCheckTest, TheDemoCatalogueIsClean) {
    const char* source = std::getenv("QUILLORA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    // The demo catalogue that StartWebsite's demo website serves lives at this path in the source
    // tree.
    EXPECT_THAT(Problems(ReadWholeFile(std::filesystem::path(source) / "data/catalogue/UploadServices.xml")),
                IsEmpty());
}

} // namespace
} // namespace quillora
