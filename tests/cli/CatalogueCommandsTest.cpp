/*
 * Drives the command-line program's catalogue commands (pack, unpack, list, check, keygen, verify
 * and update) against files in a temporary folder. Each test is judged by exit code, output and
 * the files left behind. The fixture points the program, configuration and data folders into that
 * folder and trusts the test signing key. Tests that need an installed catalogue write
 * UploadServices.enc into the program folder. A parameterised round trip covers each packing
 * method with and without compression, update tests use a local catalogue server, and a last suite
 * checks that wrong arguments exit with 2.
 */
#include "CatalogueServer.h"
#include "CatalogueTrust.h"
#include "CliProcess.h"
#include "catalogue/Encryption.h"
#include "catalogue/uCatalogueSignature.h"
#include "common/uFileUtils.h"
#include "settings/uSettings.h"

#include <TestEnvironment.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using test::RunCli;
using test::TRun;
using test::TScopedEnv;
using test::TTempFolder;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The key passed with --key. It differs from the one used when no key is given, which is why
// packing with it and unpacking without it fails.
constexpr const char* kOtherKey = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDE";

const std::string kCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<Services>
  <Service name="Zeta"><FormBuilder/><Uploader><parsekeyword param="VIDEO_URL">at=%PARAM%</parsekeyword></Uploader></Service>
  <!-- between -->
  <Service><FormBuilder/><Uploader/></Service>
  <Service name="Alpha"><FormBuilder/><Uploader><parsekeyword param="VIDEO_URL">at=%PARAM%</parsekeyword></Uploader></Service>
  <Service name="Zeta"/>
</Services>
)";

// Commands run in a program folder and settings of their own, which trust the test key.
class CatalogueCommandsTest : public ::testing::Test {
protected:
    // SetUp runs after all members are built, so the environment already points into the temporary
    // folder when the catalogue is written and the test key is trusted.
    void SetUp() override {
        fs::create_directories(FProgram);
        FXml = FFolder.Write("catalogue.xml", kCatalogue);
        test::TrustTestSigningKey();
    }

    // Only joins the name to the folder; nothing is created.
    fs::path Path(const std::string& name) const { return FFolder.Path() / name; }

    TTempFolder FFolder;
    // Declared after FFolder because its initialiser reads FFolder's path; FProgramEnv, declared
    // later, reads FProgram in turn.
    fs::path FProgram = FFolder.Path() / "program";
    fs::path FXml;
    TScopedEnv FProgramEnv{"QUILLORA_PROGRAM_FOLDER", FProgram.string()};
    TScopedEnv FConfigEnv{"XDG_CONFIG_HOME", (FFolder.Path() / "config").string()};
    TScopedEnv FDataEnv{"XDG_DATA_HOME", (FFolder.Path() / "data").string()};
};

// One packing case: the --method value, and whether --no-compress is left off.
struct TPackCase {
    std::string Method;
    bool Compress;
};

class CatalogueRoundTripTest : public CatalogueCommandsTest,
                               public ::testing::WithParamInterface<TPackCase> {};

TEST_P(CatalogueRoundTripTest, PackThenUnpackGivesTheXmlBack) {
    std::vector<std::string> pack{"catalogue", "pack",           FXml.string(), Path("out.enc").string(),
                                  "--method",  GetParam().Method};
    if (!GetParam().Compress) {
        pack.push_back("--no-compress");
    }
    const TRun packed = RunCli(pack);
    ASSERT_EQ(packed.ExitCode, 0) << packed.Err;
    const std::string container = ReadWholeFile(Path("out.enc"));
    // Only method "none" without compression writes the XML without the BINARYSTREAM header. For
    // example, {"none", true} still gets the header because it is compressed.
    EXPECT_EQ(container.starts_with("BINARYSTREAM"), GetParam().Method != "none" || GetParam().Compress);

    // Unpack gets no --method, so it must learn method and compression from the container itself.
    // The result must equal kCatalogue byte for byte, comment and nameless website included.
    const TRun unpacked =
        RunCli({"catalogue", "unpack", Path("out.enc").string(), Path("back.xml").string()});
    ASSERT_EQ(unpacked.ExitCode, 0) << unpacked.Err;
    EXPECT_EQ(ReadWholeFile(Path("back.xml")), kCatalogue);
}

INSTANTIATE_TEST_SUITE_P(Methods, CatalogueRoundTripTest,
                         ::testing::Values(TPackCase{"twofish", true}, TPackCase{"twofish", false},
                                           TPackCase{"blowfish", true}, TPackCase{"aes", false},
                                           TPackCase{"none", true}, TPackCase{"none", false}));

TEST_F(CatalogueCommandsTest, AKeyOfOneSideOnlyDoesNotRead) {
    ASSERT_EQ(
        RunCli({"catalogue", "pack", FXml.string(), Path("out.enc").string(), "--key", kOtherKey}).ExitCode,
        0);
    // Without --key the unpack exits 1, names the container and creates no output file. Given the
    // same key, it restores the text exactly.
    const TRun wrong = RunCli({"catalogue", "unpack", Path("out.enc").string(), Path("back.xml").string()});
    EXPECT_EQ(wrong.ExitCode, 1);
    EXPECT_THAT(wrong.Err, HasSubstr(Path("out.enc").string()));
    EXPECT_FALSE(fs::exists(Path("back.xml")));

    const TRun right = RunCli(
        {"catalogue", "unpack", Path("out.enc").string(), Path("back.xml").string(), "--key", kOtherKey});
    EXPECT_EQ(right.ExitCode, 0) << right.Err;
    EXPECT_EQ(ReadWholeFile(Path("back.xml")), kCatalogue);
}

TEST_F(CatalogueCommandsTest, PackRefusesXmlThatIsNotWellFormed) {
    const fs::path broken = FFolder.Write("broken.xml", "<Services>\n<Service name=\"A\">\n</Services>\n");
    const TRun run = RunCli({"catalogue", "pack", broken.string(), Path("out.enc").string()});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Err, HasSubstr(broken.string()));
    EXPECT_THAT(run.Err, HasSubstr("line 3"));
    EXPECT_FALSE(fs::exists(Path("out.enc")));
}

TEST_F(CatalogueCommandsTest, PacksTheWebsitesOfSeveralFilesInTheirOrder) {
    // The first file has a comment before the root, a comment between websites, and quotes in
    // element text. The second uses another root name, Websites, plus a UTF-8 name and an escaped
    // ampersand.
    const fs::path first = FFolder.Write(
        "first.xml",
        "<!-- one -->\n<Services><Service name=\"Vimeo-like\"><Uploader><get>http://a/\"q\"</get>"
        "</Uploader></Service><!-- between --><Service name=\"Wiki\"/></Services>\n");
    const fs::path second = FFolder.Write(
        "second.xml", "<Websites>\n  <Service name=\"\xC3\x89t\xC3\xA9\"><notes>a &amp; b</notes>"
                      "</Service>\n</Websites>\n");
    ASSERT_EQ(
        RunCli({"catalogue", "pack", first.string(), second.string(), Path("out.enc").string()}).ExitCode, 0);
    ASSERT_EQ(RunCli({"catalogue", "unpack", Path("out.enc").string(), Path("back.xml").string()}).ExitCode,
              0);
    const std::string merged = ReadWholeFile(Path("back.xml"));
    const auto at = [&](const std::string& name) { return merged.find("<Service name=\"" + name + "\""); };
    // The merge gets its own XML declaration and a Services root whatever the inputs' roots were.
    // It keeps the websites in file and document order, drops comments, and writes quotes bare but
    // keeps &amp; escaped.
    EXPECT_THAT(merged, StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Services>"));
    EXPECT_LT(at("Vimeo-like"), at("Wiki"));
    EXPECT_LT(at("Wiki"), at("\xC3\x89t\xC3\xA9"));
    EXPECT_NE(at("\xC3\x89t\xC3\xA9"), std::string::npos);
    EXPECT_THAT(merged, ::testing::Not(HasSubstr("between")));
    EXPECT_THAT(merged, HasSubstr("<get>http://a/\"q\"</get>"));
    EXPECT_THAT(merged, HasSubstr("<notes>a &amp; b</notes>"));

    // A name repeated across two files is an error naming both, and nothing is written. A repeat
    // within one file still packs, as kCatalogue's two Zetas show.
    const fs::path again = FFolder.Write("again.xml", "<Services><Service name=\"Wiki\"/></Services>");
    const TRun twice =
        RunCli({"catalogue", "pack", first.string(), again.string(), Path("twice.enc").string()});
    EXPECT_EQ(twice.ExitCode, 1);
    EXPECT_THAT(twice.Err, HasSubstr("\"Wiki\" is in both " + first.string() + " and " + again.string()));
    EXPECT_FALSE(fs::exists(Path("twice.enc")));
}

TEST_F(CatalogueCommandsTest, ListsTheWebsitesInCatalogueOrder) {
    // The installed catalogue is packed and signed with the test key, and the XML gets a signature
    // too before it is listed directly.
    ASSERT_EQ(RunCli({"catalogue", "pack", FXml.string(), (FProgram / "UploadServices.enc").string(),
                      "--sign", QUILLORA_TEST_SIGNING_KEY})
                  .ExitCode,
              0);
    test::SignWithTestKey(FXml);
    // The nameless website lists as an empty line, and the second Zeta is listed again: document
    // order, no sorting.
    const std::string expected = "Zeta\n\nAlpha\nZeta\n";
    EXPECT_EQ(RunCli({"catalogue", "list"}).Out, expected);
    EXPECT_EQ(RunCli({"catalogue", "list", FXml.string()}).Out, expected);

    const TRun missing = RunCli({"catalogue", "list", Path("missing.enc").string()});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_THAT(missing.Err, HasSubstr(Path("missing.enc").string()));
}

TEST_F(CatalogueCommandsTest, CheckPrintsOneLinePerProblem) {
    const TRun run = RunCli({"catalogue", "check", FXml.string()});
    EXPECT_EQ(run.ExitCode, 1);
    // Each problem is one line of the form "website: <element> at line N: text", with "(website
    // without a name)" for a missing name. The nameless website has two problems and the second
    // Zeta three, making the 5 that the summary on standard error counts.
    EXPECT_EQ(run.Out,
              "(website without a name): <Service> at line 5: the website has no name\n"
              "(website without a name): <Uploader> at line 5: no command sets VIDEO_URL, so every "
              "upload ends without the video's address\n"
              "Zeta: <Service> at line 7: a website of this name comes first at line 3, so this one is "
              "never used\n"
              "Zeta: <Service> at line 7: the website has no FormBuilder element\n"
              "Zeta: <Service> at line 7: the website has no Uploader element\n");
    EXPECT_THAT(run.Err, HasSubstr("5 problems"));
}

TEST_F(CatalogueCommandsTest, CheckLoadsEveryFormAndReportsItsProblems) {
    const fs::path forms = FFolder.Write("forms.xml", R"(<Services>
  <Service name="Forms">
    <FormBuilder>
      <category Name="Category" DataType="dropdown" dictionary="Categories"/>
      <dictionaries><dictionary Name="Categories"><item Name="Music" Value="2"/></dictionary></dictionaries>
      <title Name="Title" MaxLength="long"/>
    </FormBuilder>
    <Uploader><parsekeyword param="VIDEO_URL">at=%PARAM%</parsekeyword></Uploader>
  </Service>
</Services>
)");
    const TRun run = RunCli({"catalogue", "check", forms.string()});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Out, HasSubstr("Forms: <category> at line 4: "));
    EXPECT_THAT(run.Out, HasSubstr("is used before it is defined"));
    EXPECT_THAT(run.Out, HasSubstr("Forms: <title> at line 6: "));
    EXPECT_THAT(run.Out, HasSubstr("MaxLength=\"long\""));
}

TEST_F(CatalogueCommandsTest, TheShippedCatalogueIsCleanAndAddressesTheDemoWebsite) {
    const TRun check = RunCli({"catalogue", "check", QUILLORA_SHIPPED_CATALOGUE});
    // Any problem found is streamed into the failure message.
    EXPECT_EQ(check.ExitCode, 0) << check.Out;
    EXPECT_EQ(check.Out, "");
    EXPECT_EQ(RunCli({"catalogue", "list", QUILLORA_SHIPPED_CATALOGUE}).Out, "DemoTube\nDemoTube Open\n");

    ASSERT_EQ(
        RunCli({"catalogue", "unpack", QUILLORA_SHIPPED_CATALOGUE, Path("shipped.xml").string()}).ExitCode,
        0);
    EXPECT_THAT(ReadWholeFile(Path("shipped.xml")),
                HasSubstr("<setkeyword param=\"SITE\">http://127.0.0.1:" QUILLORA_DEMO_PORT "</setkeyword>"));
}

TEST_F(CatalogueCommandsTest, TheShippedCatalogueIsSignedWithTheTestKey) {
    const std::string key = ReadWholeFile(QUILLORA_TEST_SIGNING_KEY ".pub");
    const TRun verified = RunCli({"catalogue", "verify", QUILLORA_SHIPPED_CATALOGUE, "--public-key", key});
    EXPECT_EQ(verified.ExitCode, 0) << verified.Err;
    // Saved as the CatalogueSigningKey setting, the same public key lets list load the signed
    // shipped catalogue without an option.
    WriteRegString(kSettingsKey, "CatalogueSigningKey", key);
    EXPECT_EQ(RunCli({"catalogue", "list", QUILLORA_SHIPPED_CATALOGUE}).Out, "DemoTube\nDemoTube Open\n");
}

TEST_F(CatalogueCommandsTest, KeygenPackSignAndVerifyWorkTogether) {
    const std::string keyFile = Path("author.key").string();
    const TRun made = RunCli({"catalogue", "keygen", keyFile});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    const std::string publicKey = ReadWholeFile(keyFile + ".pub");
    EXPECT_EQ(made.Out, publicKey);
    // Of all permission bits only owner read and write remain, so the private key file has mode
    // 0600.
    EXPECT_EQ(fs::status(keyFile).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // A key is never overwritten.
    EXPECT_EQ(RunCli({"catalogue", "keygen", keyFile}).ExitCode, 1);
    EXPECT_EQ(ReadWholeFile(keyFile + ".pub"), publicKey);

    const std::string packed = Path("out.enc").string();
    ASSERT_EQ(RunCli({"catalogue", "pack", FXml.string(), packed, "--sign", keyFile}).ExitCode, 0);
    const TRun good = RunCli({"catalogue", "verify", packed, "--public-key", publicKey});
    EXPECT_EQ(good.ExitCode, 0) << good.Err;
    EXPECT_THAT(good.Out, HasSubstr("a valid signature"));

    // The setting is the key when no option names one.
    WriteRegString(kSettingsKey, "CatalogueSigningKey", publicKey);
    EXPECT_EQ(RunCli({"catalogue", "verify", packed}).ExitCode, 0);

    const std::string bytes = ReadWholeFile(packed);
    // Swapping the container's last byte for '!' changes the signed bytes. Verify must then call
    // the signature not valid, and list must refuse to load the catalogue.
    WriteFileAtomically(packed, bytes.substr(0, bytes.size() - 1) + "!");
    const TRun bad = RunCli({"catalogue", "verify", packed});
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_THAT(bad.Err, HasSubstr("is not valid"));
    const TRun refused = RunCli({"catalogue", "list", packed});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_THAT(refused.Err, HasSubstr("The website catalogue is not loaded"));
}

TEST_F(CatalogueCommandsTest, VerifyWithoutAKeyTrustsTheBuiltInKeysAndTheSetting) {
    const TRun unsignedFile = RunCli({"catalogue", "verify", FXml.string()});
    EXPECT_EQ(unsignedFile.ExitCode, 1);
    EXPECT_THAT(unsignedFile.Err, HasSubstr("has no signature"));

    // A signature made with a freshly generated key, version 1, is well formed but matches no
    // trusted key, so the error points to the CatalogueSigningKey setting.
    WriteFileAtomically(FXml.string() + ".sig", TSigningKey::Generate().Sign(kCatalogue, 1));
    const TRun stranger = RunCli({"catalogue", "verify", FXml.string()});
    EXPECT_EQ(stranger.ExitCode, 1);
    EXPECT_THAT(stranger.Err, HasSubstr("\"CatalogueSigningKey\""));

    test::SignWithTestKey(FXml, 42);
    const TRun trusted = RunCli({"catalogue", "verify", FXml.string()});
    EXPECT_EQ(trusted.ExitCode, 0) << trusted.Err;
    // The version given when signing, 42, is reported by verify.
    EXPECT_THAT(trusted.Out, HasSubstr("version 42"));
}

TEST_F(CatalogueCommandsTest, PackSignsTheVersionGivenOrTheTimeOfPacking) {
    const std::string packed = Path("out.enc").string();
    ASSERT_EQ(RunCli({"catalogue", "pack", FXml.string(), packed, "--sign", QUILLORA_TEST_SIGNING_KEY,
                      "--version", "20270101000000"})
                  .ExitCode,
              0);
    EXPECT_THAT(RunCli({"catalogue", "verify", packed}).Out, HasSubstr("version 20270101000000"));

    ASSERT_EQ(
        RunCli({"catalogue", "pack", FXml.string(), packed, "--sign", QUILLORA_TEST_SIGNING_KEY}).ExitCode,
        0);
    // Without --version the version is read back from the .sig file. The bounds require it to be
    // at least 20260101000000 and below 10^14, that is, a 14-digit number.
    const std::uint64_t packedAt = ParseSignature(ReadWholeFile(packed + ".sig"), packed).Version;
    EXPECT_GE(packedAt, 20260101000000u);
    EXPECT_LT(packedAt, 100000000000000u);
}

// The program's catalogue is refused by its size before it is read: quickly, and with little memory.
TEST_F(CatalogueCommandsTest, AnOversizedCatalogueIsRefusedBeforeItIsRead) {
    // This run without the huge file measures the program's own peak memory as the baseline.
    const TRun plain = RunCli({"websites"}); // what the program itself takes, sanitizers included
    // 1 GiB that takes no room on the disk.
    const fs::path huge = FProgram / "UploadServices.enc";
    WriteFileAtomically(huge, "<Services>");
    // The file grows to 1u << 30 = 1073741824 bytes. Everything after "<Services>" reads as zeros,
    // and on file systems with sparse files it takes no blocks.
    fs::resize_file(huge, 1u << 30);
    const TRun run = RunCli({"websites"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Err, HasSubstr("more than the 16 MiB a website catalogue may have"));
    // Peak memory in KiB must stay below the baseline plus the catalogue limit plus 64 MiB. With
    // the 16 MiB limit the message names, that margin is 80 MiB, i.e. 81920 KiB, far below the 1
    // GiB a full read would take.
    EXPECT_LT(run.PeakMemoryKiB, plain.PeakMemoryKiB + (kMaxCatalogueSize + (64 << 20)) / 1024);
}

TEST_F(CatalogueCommandsTest, UpdateNowInstallsTheDownload) {
    test::TCatalogueServer server;
    // SSL_CERT_FILE names the server's certificate file, so the program accepts the local HTTPS
    // server for as long as this variable is set.
    const TScopedEnv trust("SSL_CERT_FILE", server.CertificateFile());
    const std::string served = EncryptContainer(kCatalogue, {});
    server.SetCatalogue(served);
    // The served container is encrypted with default options and signed by the test key as version
    // 1, which the later "up to date" message reports.
    server.SetSignature(test::TestSigningKey().Sign(served, 1));
    WriteRegString(kSettingsKey, "UpdateURL", server.URL("/UploadServices.xml.enc"));

    const TRun run = RunCli({"catalogue", "update", "--now"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_THAT(run.Out, StartsWith("The website catalogue was updated: 4 websites"));
    // The installed file must equal the served bytes exactly, so the download is stored as it
    // came.
    EXPECT_EQ(ReadWholeFile(FProgram / "UploadServices.enc"), served);

    // Just updated, with the default interval: not due again.
    const TRun again = RunCli({"catalogue", "update"});
    EXPECT_EQ(again.ExitCode, 0);
    EXPECT_EQ(again.Out, "The website catalogue is not due for an update.\n");

    // The same version again is nothing to install.
    const TRun same = RunCli({"catalogue", "update", "--now"});
    EXPECT_EQ(same.ExitCode, 0) << same.Err;
    EXPECT_EQ(same.Out, "The website catalogue is up to date (version 1); there is nothing to install.\n");
}

TEST_F(CatalogueCommandsTest, AFailedUpdateSaysSoAndKeepsTheCatalogue) {
    test::TCatalogueServer server;
    const TScopedEnv trust("SSL_CERT_FILE", server.CertificateFile());
    // The update address is the server's /status/503 path. The error must say the update failed
    // and include 503, and no catalogue may appear in the program folder.
    WriteRegString(kSettingsKey, "UpdateURL", server.URL("/status/503"));
    const TRun run = RunCli({"catalogue", "update"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Err, HasSubstr("could not be updated"));
    EXPECT_THAT(run.Err, HasSubstr("503"));
    EXPECT_FALSE(fs::exists(FProgram / "UploadServices.enc"));
}

TEST_F(CatalogueCommandsTest, AnUpdateFromAPlainHttpAddressIsRefusedAndSaysWhy) {
    // A server in Http mode; even with --now, the program refuses the address, explains why, and
    // installs nothing.
    test::TCatalogueServer server(test::TCatalogueServer::Http);
    server.SetCatalogue(EncryptContainer(kCatalogue, {}));
    WriteRegString(kSettingsKey, "UpdateURL", server.URL("/UploadServices.xml.enc"));
    const TRun run = RunCli({"catalogue", "update", "--now"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Err, HasSubstr("only downloaded over HTTPS"));
    EXPECT_FALSE(fs::exists(FProgram / "UploadServices.enc"));
}

class CatalogueUsageTest : public CatalogueCommandsTest,
                           public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(CatalogueUsageTest, BadUsageExitsWithTwo) {
    // Each parameter is appended after "catalogue". Exit 2 with the "quillora-cli: " prefix marks
    // a usage error, apart from the exit 1 of a command that failed.
    std::vector<std::string> arguments{"catalogue"};
    arguments.insert(arguments.end(), GetParam().begin(), GetParam().end());
    const TRun run = RunCli(arguments);
    EXPECT_EQ(run.ExitCode, 2) << run.Out << run.Err;
    EXPECT_THAT(run.Err, StartsWith("quillora-cli: "));
}

// Each vector is one wrong use: a missing path, an unknown method, an unaccepted key, --version
// without --sign, a version that is not a number, unpack with one path or with --method, list with
// two files, an unknown check option, keygen without a file, --public-key without a value, and
// update with a stray word.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CatalogueUsageTest,
    ::testing::Values(std::vector<std::string>{"pack", "only-one.xml"},
                      std::vector<std::string>{"pack", "a.xml", "b.enc", "--method", "rot13"},
                      std::vector<std::string>{"pack", "a.xml", "b.enc", "--key", "XYZ"},
                      std::vector<std::string>{"pack", "a.xml", "b.enc", "--version", "3"},
                      std::vector<std::string>{"pack", "a.xml", "b.enc", "--sign", "k", "--version", "x"},
                      std::vector<std::string>{"unpack", "a.enc"},
                      std::vector<std::string>{"unpack", "a.enc", "b.xml", "--method", "aes"},
                      std::vector<std::string>{"list", "a.enc", "b.enc"},
                      std::vector<std::string>{"check", "--verbose"}, std::vector<std::string>{"keygen"},
                      std::vector<std::string>{"verify", "a.enc", "--public-key"},
                      std::vector<std::string>{"update", "now"}));

} // namespace
} // namespace quillora
