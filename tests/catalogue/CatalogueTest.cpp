/*
 * Tests how the website catalogue is read: which services it lists and finds under its letter-case
 * rules, and how the XML helpers walk nodes and attributes. They also check how missing, wrongly
 * keyed, malformed and oversized files fail with the file's name in the message. Each test points
 * the program folder and the XDG config and data folders at a temporary folder through scoped
 * environment variables. A catalogue is written as a container and signed before a
 * TUploadXMLInterface is constructed, since construction loads the file. The reload tests check
 * which failures keep the old document and that held nodes outlive a reload.
 */
#include "catalogue/Encryption.h"
#include "catalogue/uUploadXMLInterface.h"
#include "common/uFileUtils.h"

#include <CatalogueTrust.h>
#include <TestEnvironment.h>
#include <atomic>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using test::TScopedEnv;
using test::TTempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A key the catalogue does not accept; files encrypted with it must fail as having the wrong key.
constexpr const char* kOtherKey = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDE";

// Every matching rule in one document.
const std::string kCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<Services>
  <Service name="Alpha">
    <FormBuilder LoginRequired="true"/>
    <Uploader><get>first</get></Uploader>
  </Service>
  <!-- a comment is no website -->
  <Service NAME="Beta"><FORMBUILDER/><uploader/></Service>
  <Service><FormBuilder/><Uploader/></Service>
  <Service name="Alpha"><FormBuilder LoginRequired="false"/><Uploader><get>second</get></Uploader></Service>
  <service name="Lower"><FormBuilder/><Uploader/></service>
  <Service name="alpha"><Uploader/></Service>
  <Service name="Empty"/>
</Services>
)";

// A temporary program folder and settings, and a catalogue file in it, signed with a trusted key.
class CatalogueTest : public ::testing::Test {
protected:
    // Where the catalogue lives in the fixture's program folder, which CatalogueFileName also
    // returns while that folder is writable.
    fs::path ProgramFile() const { return FProgram / kCatalogueFileName; }

    // The file is signed only after its final content is written.
    void WriteCatalogue(const std::string& xml, const TContainerOptions& options = {}) const {
        WriteContainerFile(ProgramFile(), xml, options);
        test::SignWithTestKey(ProgramFile());
    }

    // Declared first, so FProgram and the environment values can use its path; members are
    // destroyed in reverse order, the scoped variables before FFolder.
    TTempFolder FFolder;
    fs::path FProgram = FFolder.Path() / "program";
    // QUILLORA_PROGRAM_FOLDER decides where the code under test looks for kCatalogueFileName, as
    // ADownloadedCopyInTheWritableFolderWinsOverTheProgramFolder shows.
    TScopedEnv FProgramEnv{"QUILLORA_PROGRAM_FOLDER", FProgram.string()};
    TScopedEnv FConfigEnv{"XDG_CONFIG_HOME", (FFolder.Path() / "config").string()};
    // With the data folder inside the temporary folder, DownloadedCatalogueFileName points at
    // data/Quillora there and not at the user's own folder.
    TScopedEnv FDataEnv{"XDG_DATA_HOME", (FFolder.Path() / "data").string()};

    // Only the program folder is created; the config and data folders stay absent until a test
    // makes them.
    void SetUp() override { fs::create_directories(FProgram); }
};

// The comment is skipped. The unnamed service shows as an empty string, the second Alpha is listed
// again, and both the lowercase service element and the one named by a capitalised NAME attribute
// appear.
TEST_F(CatalogueTest, ListsEveryWebsiteInDocumentOrderWithoutComments) {
    WriteCatalogue(kCatalogue);
    const TUploadXMLInterface catalogue;
    EXPECT_THAT(catalogue.GetServiceNames(),
                ElementsAre("Alpha", "Beta", "", "Alpha", "Lower", "alpha", "Empty"));
    EXPECT_EQ(catalogue.FileName(), ProgramFile());
}

TEST_F(CatalogueTest, ACatalogueWithoutWebsitesListsNone) {
    // Self-closed, open and closed, whitespace only and comment only: each must list nothing
    // rather than fail.
    for (const std::string xml : {"<Services/>", "<Services></Services>", "<Services>\n  \n</Services>",
                                  "<Services>\n  <!-- none yet -->\n</Services>"}) {
        WriteCatalogue(xml);
        const TUploadXMLInterface catalogue;
        EXPECT_THAT(catalogue.GetServiceNames(), ElementsAre()) << xml;
    }
}

// Expected results for one website name: whether FindService, GetFormBuilderNode and
// GetUploaderNode each return a node.
struct TLookupCase {
    std::string Website;
    bool Service;
    bool FormBuilder;
    bool Uploader;
};

class CatalogueLookupTest : public CatalogueTest, public ::testing::WithParamInterface<TLookupCase> {};

TEST_P(CatalogueLookupTest, FindsWhatTheMatchingRulesAllow) {
    WriteCatalogue(kCatalogue);
    const TUploadXMLInterface catalogue;
    const TLookupCase& expected = GetParam();
    // The cast reduces each result to found or not found, so only presence is compared.
    EXPECT_EQ(static_cast<bool>(catalogue.FindService(expected.Website)), expected.Service);
    EXPECT_EQ(static_cast<bool>(catalogue.GetFormBuilderNode(expected.Website)), expected.FormBuilder);
    EXPECT_EQ(static_cast<bool>(catalogue.GetUploaderNode(expected.Website)), expected.Uploader);
}

// "alpha" finds the service with only an Uploader, hence no form; "Gamma" names no element at all.
INSTANTIATE_TEST_SUITE_P(Rules, CatalogueLookupTest,
                         ::testing::Values(
                             // FORMBUILDER and uploader are found whatever their letter case; so is NAME.
                             TLookupCase{"Beta", true, true, true},
                             // Names of websites are compared exactly.
                             TLookupCase{"ALPHA", false, false, false},
                             TLookupCase{"alpha", true, false, true},
                             // A website without a name is never found, not even by an empty name.
                             TLookupCase{"", false, false, false},
                             // Only an element named exactly "Service" has a form and a script.
                             TLookupCase{"Lower", true, false, false},
                             TLookupCase{"Empty", true, false, false},
                             TLookupCase{"Gamma", false, false, false}));

// Alpha appears twice, first with LoginRequired "true" and script "first", then with "false" and
// "second"; both lookups must return the first element's nodes.
TEST_F(CatalogueTest, TheFirstOfTwoWebsitesWithOneNameWins) {
    WriteCatalogue(kCatalogue);
    const TUploadXMLInterface catalogue;
    EXPECT_EQ(GetAttributeValue(catalogue.GetFormBuilderNode("Alpha").Node, "LoginRequired", ""), "true");
    const TCatalogueNode uploader = catalogue.GetUploaderNode("Alpha");
    ASSERT_TRUE(uploader);
    EXPECT_EQ(uploader.Node.ChildElements().at(0).Text(), "first");
}

// Stored without the container, yet signed like any catalogue; seven names show the XML was parsed
// as it stands.
TEST_F(CatalogueTest, PlainXmlWithoutTheContainerIsReadAsItIs) {
    WriteFileAtomically(ProgramFile(), kCatalogue);
    test::SignWithTestKey(ProgramFile());
    const TUploadXMLInterface catalogue;
    EXPECT_EQ(catalogue.GetServiceNames().size(), 7u);
}

TEST_F(CatalogueTest, HelpersNeverFailOnMissingNodes) {
    // A default TXMLNode stands for no node; each helper must return empty or the fallback for it,
    // an empty path included.
    const TXMLNode none;
    EXPECT_FALSE(FindChildNode(none, "Service"));
    EXPECT_FALSE(FindAttributeNode(none, "name"));
    EXPECT_EQ(GetAttributeValue(none, "name", "fallback"), "fallback");
    EXPECT_FALSE(SelectNode(none, "Service/FormBuilder"));
    EXPECT_FALSE(SelectNode(none, "@name"));
    EXPECT_FALSE(SelectNode(none, ""));
}

TEST_F(CatalogueTest, HelpersFollowTheirRules) {
    const TXMLDocument document = TXMLDocument::Parse(
        R"(<Service name="A" Empty=""><formbuilder LoginRequired="true"><title/></formbuilder>)"
        R"(<Service name="inner"/></Service>)",
        "helpers.xml");
    const TXMLNode service = document.Root();

    // The node itself when its name matches exactly, before any child of that name.
    EXPECT_EQ(FindChildNode(service, "Service"), service);
    // Child names match whatever their letter case, and Name() keeps the spelling used in the
    // document.
    EXPECT_EQ(FindChildNode(service, "FormBuilder").Name(), "formbuilder");
    // "SERVICE" is not an exact match for the root, so the search moves on to the children and
    // finds the inner Service. That is the second child element, after formbuilder; Line() tells
    // the two Service elements apart.
    EXPECT_EQ(FindChildNode(service, "SERVICE").Line(), service.ChildElements().at(1).Line());
    EXPECT_EQ(GetAttributeValue(service, "NAME", "fallback"), "A");
    // An attribute that is present but empty gives "" rather than the fallback.
    EXPECT_EQ(GetAttributeValue(service, "empty", "fallback"), "");
    EXPECT_EQ(GetAttributeValue(service, "missing", "fallback"), "fallback");

    // The first step matches the start node itself, then each step descends case-insensitively:
    // Service, formbuilder, title.
    EXPECT_EQ(SelectNode(service, "Service/FormBuilder/title").Node.Name(), "title");
    // A step starting with "@" selects an attribute, whose name also ignores letter case; the
    // result carries it in Attribute.
    EXPECT_EQ(SelectNode(service, "Service/FormBuilder/@loginrequired").Attribute->Value, "true");
    // An attribute ends the walk; what follows it is ignored.
    EXPECT_EQ(SelectNode(service, "@name/whatever/else").Attribute->Value, "A");
    // There is no Uploader under the root, so the walk ends empty rather than at the last node it
    // found.
    EXPECT_FALSE(SelectNode(service, "Service/Uploader/get"));
    EXPECT_FALSE(SelectNode(service, "Service/@missing"));
}

// Nothing is written, so the constructor itself throws; the message must say what kind of file it
// was and where.
TEST_F(CatalogueTest, AMissingFileFailsNamingIt) {
    try {
        TUploadXMLInterface catalogue;
        FAIL() << "a missing catalogue loaded";
    } catch (const EFileError& error) {
        EXPECT_THAT(error.what(), HasSubstr("website catalogue"));
        EXPECT_THAT(error.what(), HasSubstr(ProgramFile().string()));
    }
}

TEST_F(CatalogueTest, AWrongKeyFailsNamingTheFile) {
    // Encrypted with tetTwoFish, compressed, under kOtherKey; with compression the wrong key is
    // caught while loading, as EContainerError.
    WriteCatalogue(kCatalogue, {tetTwoFish, true, kOtherKey});
    try {
        TUploadXMLInterface catalogue;
        FAIL() << "a catalogue with another key loaded";
    } catch (const EContainerError& error) {
        EXPECT_THAT(error.what(), HasSubstr(ProgramFile().string()));
        EXPECT_THAT(error.what(), HasSubstr("key is wrong"));
    }
}

TEST_F(CatalogueTest, AWrongKeyWithoutCompressionShowsAsNoiseAndSaysSo) {
    // Without compression, loading this file succeeds. The first lookup then finds the bytes are
    // not XML and throws ECatalogueError, which still blames the key.
    WriteCatalogue(kCatalogue, {tetTwoFish, false, kOtherKey});
    const TUploadXMLInterface catalogue;
    try {
        catalogue.GetServiceNames();
        FAIL() << "noise read as a catalogue";
    } catch (const ECatalogueError& error) {
        EXPECT_THAT(error.what(), HasSubstr(ProgramFile().string()));
        EXPECT_THAT(error.what(), HasSubstr("key is wrong"));
    }
}

TEST_F(CatalogueTest, MalformedXmlLoadsEmptyAndEveryLookupSaysWhy) {
    WriteCatalogue("<Services>\n<Service name=\"A\">\n</Services>\n");
    const TUploadXMLInterface catalogue;
    for (const auto& lookup : std::vector<std::function<void()>>{
             [&] { catalogue.GetServiceNames(); }, [&] { catalogue.FindService("A"); },
             [&] { catalogue.GetFormBuilderNode("A"); }, [&] { catalogue.GetUploaderNode("A"); }}) {
        try {
            lookup();
            ADD_FAILURE() << "a lookup on a malformed catalogue succeeded";
        } catch (const ECatalogueError& error) {
            EXPECT_THAT(error.what(), HasSubstr(ProgramFile().string()));
            EXPECT_THAT(error.what(), HasSubstr("line 3"));
        }
    }
}

// A removed file (EFileError) and a wrong key (EContainerError) each leave the seven-service
// document in place; only a successful load swaps in the one-service document.
TEST_F(CatalogueTest, AFailedReloadKeepsTheDocumentAndAGoodOneReplacesIt) {
    WriteCatalogue(kCatalogue);
    TUploadXMLInterface catalogue;
    fs::remove(ProgramFile());
    EXPECT_THROW(catalogue.LoadServices(), EFileError);
    WriteCatalogue(kCatalogue, {tetTwoFish, true, kOtherKey});
    EXPECT_THROW(catalogue.LoadServices(), EContainerError);
    EXPECT_EQ(catalogue.GetServiceNames().size(), 7u);

    WriteCatalogue("<Services><Service name=\"New\"/></Services>");
    catalogue.LoadServices();
    EXPECT_THAT(catalogue.GetServiceNames(), ElementsAre("New"));
}

// Nodes taken before two reloads must still read their old content, while new lookups use the
// latest load.
TEST_F(CatalogueTest, AReloadLeavesAHeldScriptIntact) {
    WriteCatalogue(kCatalogue);
    TUploadXMLInterface catalogue;
    const TCatalogueNode uploader = catalogue.GetUploaderNode("Alpha");
    const TCatalogueNode formBuilder = catalogue.GetFormBuilderNode("Alpha");

    WriteCatalogue(
        "<Services><Service name=\"Alpha\"><Uploader><get>new</get></Uploader></Service></Services>");
    catalogue.LoadServices();
    WriteCatalogue("<Services><broken>");
    catalogue.LoadServices();

    // The old document lives on for its holders (ASan reports any use of freed memory here).
    EXPECT_EQ(uploader.Node.ChildElements().at(0).Text(), "first");
    EXPECT_EQ(GetAttributeValue(formBuilder.Node, "LoginRequired", ""), "true");
    // Malformed XML does replace the document, unlike a missing or wrongly keyed file, so lookups
    // now throw.
    EXPECT_THROW(catalogue.GetUploaderNode("Alpha"), ECatalogueError);
}

// A reader thread looks up Alpha's script in a loop while this thread reloads, so lookups and
// document swaps overlap.
TEST_F(CatalogueTest, LookupsOnOtherThreadsMeetReloadsSafely) {
    WriteCatalogue(kCatalogue);
    TUploadXMLInterface catalogue;
    std::atomic<bool> stop{false};
    std::atomic<int> scriptsRead{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const TCatalogueNode uploader = catalogue.GetUploaderNode("Alpha");
            if (uploader && uploader.Node.ChildElements().at(0).Text() == "first") {
                ++scriptsRead;
            }
        }
    });
    // Fifty reloads give the reader time to run while documents are being replaced.
    for (int i = 0; i < 50; ++i) {
        catalogue.LoadServices();
    }
    // Keep reloading until the reader has been through at least once, however the threads are scheduled.
    while (scriptsRead.load() == 0) {
        catalogue.LoadServices();
    }
    // The reader is stopped and joined before the last check, so none of its lookups is still
    // running.
    stop.store(true);
    reader.join();
    EXPECT_EQ(catalogue.GetServiceNames().size(), 7u);
}

TEST_F(CatalogueTest, ADownloadedCopyInTheWritableFolderWinsOverTheProgramFolder) {
    // While the program folder exists and can be written, both names point into it.
    EXPECT_EQ(CatalogueFileName(), ProgramFile());
    EXPECT_EQ(DownloadedCatalogueFileName(), ProgramFile());

    // A program folder that cannot be written, whoever runs the test: one that does not exist.
    const fs::path readOnly = FFolder.Path() / "installed";
    const TScopedEnv installed("QUILLORA_PROGRAM_FOLDER", readOnly.string());
    // The download location is the fixture's XDG data folder, in a Quillora subfolder.
    const fs::path downloaded = FFolder.Path() / "data" / "Quillora" / kCatalogueFileName;
    EXPECT_EQ(DownloadedCatalogueFileName(), downloaded);
    // Until a downloaded copy exists, reading still uses the program folder, although that folder
    // does not exist.
    EXPECT_EQ(CatalogueFileName(), readOnly / kCatalogueFileName);

    fs::create_directories(downloaded.parent_path());
    WriteContainerFile(downloaded, "<Services><Service name=\"Downloaded\"/></Services>", {});
    test::SignWithTestKey(downloaded);
    // Once the signed downloaded copy exists it takes precedence, and a new TUploadXMLInterface
    // reads it.
    EXPECT_EQ(CatalogueFileName(), downloaded);
    EXPECT_THAT(TUploadXMLInterface().GetServiceNames(), ElementsAre("Downloaded"));
}

// Catalogues past the size limit, whether the file is large or its compressed content says it is.
struct TOversizedCase {
    std::string Name;
    // Overwrites the catalogue file with oversized content; the test signs it afterwards.
    std::function<void(const fs::path& file)> Write;
    // Text that the error message must contain, naming the limit that was hit.
    std::string Why;
};

class OversizedCatalogueTest : public CatalogueTest, public ::testing::WithParamInterface<TOversizedCase> {};

TEST_P(OversizedCatalogueTest, IsRefusedNamingTheLimit) {
    // A good catalogue is loaded first, so the test can check that the refused reload leaves it in
    // use.
    WriteCatalogue(kCatalogue);
    TUploadXMLInterface catalogue;
    GetParam().Write(ProgramFile());
    test::SignWithTestKey(ProgramFile());
    try {
        catalogue.LoadServices();
        FAIL() << "an oversized catalogue loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr(ProgramFile().string()));
        EXPECT_THAT(error.what(), HasSubstr(GetParam().Why));
    }
    // The catalogue in use stays.
    EXPECT_EQ(catalogue.GetServiceNames().size(), 7u);
}

// Appends self-closed services, each named after the current length, until the text reaches size,
// then closes the root, so the XML stays well-formed and ends just over size. From the
// 10-character "<Services>", the first element is 20 characters, making 30.
std::string XmlOfSize(std::size_t size) {
    std::string xml = "<Services>";
    while (xml.size() < size) {
        xml += "<Service name=\"" + std::to_string(xml.size()) + "\"/>";
    }
    return xml + "</Services>";
}

INSTANTIATE_TEST_SUITE_P(
    Files, OversizedCatalogueTest,
    ::testing::Values(TOversizedCase{"LargeFile",
                                     [](const fs::path& file) {
                                         // A plain XML file larger than kMaxCatalogueSize must be
                                         // refused by the catalogue's own size limit.
                                         WriteFileAtomically(file, XmlOfSize(kMaxCatalogueSize + 1));
                                     },
                                     "more than the 16 MiB a website catalogue may have"},
                      TOversizedCase{"LargeCompressedContent",
                                     [](const fs::path& file) {
                                         // Packed into a container the file itself is small; the
                                         // limit is hit by the size of the content it holds.
                                         WriteContainerFile(file, XmlOfSize(kMaxCatalogueSize + 1), {});
                                     },
                                     "more than the 16777216 bytes a container may hold"}),
    [](const auto& row) { return row.param.Name; });

TEST_F(CatalogueTest, TheProgramCatalogueIsSharedUntilReplaced) {
    WriteCatalogue(kCatalogue);
    const auto catalogue = std::make_shared<TUploadXMLInterface>();
    SetProgramCatalogue(catalogue);
    // The same shared object comes back, not a copy.
    EXPECT_EQ(ProgramCatalogue(), catalogue);
    // Setting null clears it, so no catalogue is left set for the tests that follow.
    SetProgramCatalogue(nullptr);
    EXPECT_EQ(ProgramCatalogue(), nullptr);
}

} // namespace
} // namespace quillora
