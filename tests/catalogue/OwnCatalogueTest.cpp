/*
 * Tests how TUploadXMLInterface combines the signed, installed website catalogue with a user's
 * own, unsigned catalogue file placed beside it in the program folder. Each test builds a
 * temporary program, config and data folder, points the environment variables at them, and
 * installs a test-signed catalogue with websites Alpha and Beta. Own websites are listed first and
 * replace installed ones of the same name. An own file whose permissions, ownership, type, XML or
 * size are refused is left out with a reason, keeping the installed websites. Tests also cover
 * reloading, snapshots, drafts opened on their own, and the need for a signed installed catalogue.
 */
#include "catalogue/Encryption.h"
#include "catalogue/uOwnCatalogue.h"
#include "catalogue/uUploadXMLInterface.h"
#include "common/uFileUtils.h"

#include <CatalogueTrust.h>
#include <TestEnvironment.h>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using test::TScopedEnv;
using test::TTempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Each script's first command names its origin, so FirstCommand can tell which catalogue a website
// came from.
const std::string kInstalled = R"(<Services>
  <Service name="Alpha"><FormBuilder/><Uploader><get>installed alpha</get></Uploader></Service>
  <Service name="Beta"><FormBuilder/><Uploader><get>installed beta</get></Uploader></Service>
</Services>
)";

// The root element differs from the installed file and a comment is included, so the own file is
// accepted with either.
const std::string kOwn = R"(<Websites>
  <!-- mine -->
  <Service name="Mine"><FormBuilder/><Uploader><get>own mine</get></Uploader></Service>
  <Service name="Beta"><FormBuilder/><Uploader><get>own beta</get></Uploader></Service>
</Websites>
)";

// The first command of the website's script, which tells whose script it is.
std::string FirstCommand(const TUploadXMLInterface& catalogue, const std::string& website) {
    // at(0) throws if the uploader node has no child elements.
    return catalogue.GetUploaderNode(website).Node.ChildElements().at(0).Text();
}

// A program folder of the user's own with a signed, installed catalogue in it; the own websites go
// beside it, since the program folder is writable.
class OwnCatalogueTest : public ::testing::Test {
protected:
    // The program folder is set to rwxr-x---, so the folder-permission case starts from a folder
    // that only its owner can write.
    void SetUp() override {
        fs::create_directories(FProgram);
        // What the user's umask would leave is not what the tests are about.
        fs::permissions(FProgram, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                        fs::perm_options::replace);
        WriteContainerFile(FProgram / kCatalogueFileName, kInstalled, {});
        test::SignWithTestKey(FProgram / kCatalogueFileName);
    }

    fs::path OwnFile() const { return FProgram / kOwnCatalogueFileName; }

    // Replacing the mode after writing leaves the file rw-r-----: group-readable but writable only
    // by its owner, the state each refusal case then spoils.
    void WriteOwn(const std::string& xml) const {
        WriteFileAtomically(OwnFile(), xml, 0644);
        fs::permissions(OwnFile(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                        fs::perm_options::replace);
    }

    TTempFolder FFolder;
    // Initialised after FFolder, whose path it needs; all three environment variables keep the
    // test away from the real user's folders.
    fs::path FProgram = FFolder.Path() / "program";
    TScopedEnv FProgramEnv{"QUILLORA_PROGRAM_FOLDER", FProgram.string()};
    TScopedEnv FConfigEnv{"XDG_CONFIG_HOME", (FFolder.Path() / "config").string()};
    TScopedEnv FDataEnv{"XDG_DATA_HOME", (FFolder.Path() / "data").string()};
};

TEST_F(OwnCatalogueTest, WithoutAnOwnFileOnlyTheInstalledWebsitesAreThere) {
    const TUploadXMLInterface catalogue;
    EXPECT_THAT(catalogue.GetServiceNames(), ElementsAre("Alpha", "Beta"));
    EXPECT_THAT(catalogue.GetOwnServiceNames(), IsEmpty());
    EXPECT_FALSE(catalogue.IsOwnService("Alpha"));
    EXPECT_EQ(catalogue.OwnCatalogueError(), "");
    EXPECT_EQ(catalogue.OwnFileName(), OwnFile());
}

TEST_F(OwnCatalogueTest, OwnWebsitesComeFirstAndReplaceInstalledOnesOfTheSameName) {
    WriteOwn(kOwn);
    const TUploadXMLInterface catalogue;
    // Mine and Beta come first in their file order, then the installed Alpha; the installed Beta
    // is no longer listed because the own one replaced it.
    EXPECT_THAT(catalogue.GetServiceNames(), ElementsAre("Mine", "Beta", "Alpha"));
    EXPECT_THAT(catalogue.GetOwnServiceNames(), ElementsAre("Mine", "Beta"));
    EXPECT_EQ(FirstCommand(catalogue, "Mine"), "own mine");
    EXPECT_EQ(FirstCommand(catalogue, "Beta"), "own beta");
    EXPECT_EQ(FirstCommand(catalogue, "Alpha"), "installed alpha");
    EXPECT_TRUE(catalogue.IsOwnService("Beta"));
    EXPECT_FALSE(catalogue.IsOwnService("Alpha"));
    EXPECT_FALSE(catalogue.IsOwnService("Gamma"));
    EXPECT_EQ(catalogue.OwnCatalogueError(), "");
}

TEST_F(OwnCatalogueTest, ADraftNamedOnItsOwnReadsNoOwnWebsites) {
    WriteOwn(kOwn);
    // Opening a catalogue by explicit path as an unsigned draft skips the own file, so Beta is the
    // installed one and no own file name is reported.
    const TUploadXMLInterface draft(FProgram / kCatalogueFileName, TCatalogueTrust::UnsignedDraft);
    EXPECT_THAT(draft.GetServiceNames(), ElementsAre("Alpha", "Beta"));
    EXPECT_EQ(draft.OwnFileName(), fs::path());
}

struct TRefusalCase {
    std::string Name;
    // Changes the own file after WriteOwn has made it acceptable, so each case tests one reason
    // for refusal.
    std::function<void(const fs::path& ownFile, const TTempFolder& folder)> Spoil;
    std::string Reason;
};

class OwnCatalogueRefusalTest : public OwnCatalogueTest,
                                public ::testing::WithParamInterface<TRefusalCase> {};

TEST_P(OwnCatalogueRefusalTest, ARefusedFileIsLeftOutWithItsReasonAndTheInstalledWebsitesStay) {
    WriteOwn(kOwn);
    GetParam().Spoil(OwnFile(), FFolder);
    const TUploadXMLInterface catalogue;
    EXPECT_THAT(catalogue.OwnCatalogueError(), HasSubstr("Your own websites are not used: "));
    EXPECT_THAT(catalogue.OwnCatalogueError(), HasSubstr(GetParam().Reason));
    EXPECT_THAT(catalogue.GetServiceNames(), ElementsAre("Alpha", "Beta"));
    // Beta's script is the installed one again, showing the refused file replaced nothing.
    EXPECT_EQ(FirstCommand(catalogue, "Beta"), "installed beta");
    EXPECT_FALSE(catalogue.IsOwnService("Mine"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, OwnCatalogueRefusalTest,
    ::testing::Values(TRefusalCase{"WorldWritable",
                                   [](const fs::path& own, const TTempFolder&) {
                                       fs::permissions(own, fs::perms::others_write, fs::perm_options::add);
                                   },
                                   "make it writable by you alone (chmod go-w"},
                      TRefusalCase{"GroupWritable",
                                   [](const fs::path& own, const TTempFolder&) {
                                       fs::permissions(own, fs::perms::group_write, fs::perm_options::add);
                                   },
                                   "others may change"},
                      TRefusalCase{"InAFolderOthersMayWriteTo",
                                   [](const fs::path& own, const TTempFolder&) {
                                       // Spoils the program folder rather than the file: others
                                       // may write and enter it, so they could replace the file.
                                       fs::permissions(own.parent_path(),
                                                       fs::perms::others_write | fs::perms::others_exec,
                                                       fs::perm_options::add);
                                   },
                                   "others may change \""},
                      TRefusalCase{"ASymbolicLink",
                                   [](const fs::path& own, const TTempFolder& folder) {
                                       const fs::path elsewhere = folder.Path() / "elsewhere.xml";
                                       // The real file is moved outside the program folder and a
                                       // link left in its place, which is refused even though the
                                       // target itself would be accepted.
                                       fs::rename(own, elsewhere);
                                       fs::create_symlink(elsewhere, own);
                                   },
                                   "is a symbolic link; put the file itself there"},
                      TRefusalCase{"AFolder",
                                   [](const fs::path& own, const TTempFolder&) {
                                       fs::remove(own);
                                       fs::create_directory(own);
                                   },
                                   "is not a regular file"},
                      TRefusalCase{"BrokenXml",
                                   [](const fs::path& own, const TTempFolder&) {
                                       WriteFileAtomically(
                                           own, "<Websites>\n  <Service name=\"Mine\">\n</Websites>\n", 0600);
                                   },
                                   "at line 3"},
                      TRefusalCase{"WithEntities",
                                   [](const fs::path& own, const TTempFolder&) {
                                       // A document-type declaration that defines an entity is
                                       // refused even though the XML is well formed.
                                       WriteFileAtomically(
                                           own,
                                           "<!DOCTYPE w [<!ENTITY a \"x\">]>\n<Websites><Service "
                                           "name=\"&a;\"/></Websites>\n",
                                           0600);
                                   },
                                   "declares entities"},
                      TRefusalCase{"TooLarge",
                                   [](const fs::path& own, const TTempFolder&) {
                                       // Grows the file by zero bytes to one byte past the size
                                       // limit.
                                       fs::resize_file(own, kMaxCatalogueSize + 1);
                                   },
                                   "more than the 16 MiB a website catalogue may have"}),
    [](const ::testing::TestParamInfo<TRefusalCase>& param) { return param.param.Name; });

TEST_F(OwnCatalogueTest, AFileOfAnotherUserIsRefused) {
    // chown to another owner requires root, so other users skip this test.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    WriteOwn(kOwn);
    // A user id other than the test runner's, named kNobody here.
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown(OwnFile().c_str(), kNobody, kNobody), 0);
    const TUploadXMLInterface catalogue;
    EXPECT_THAT(catalogue.OwnCatalogueError(), HasSubstr("belongs to another user"));
    EXPECT_THAT(catalogue.GetServiceNames(), ElementsAre("Alpha", "Beta"));
}

TEST_F(OwnCatalogueTest, EveryReloadReadsTheOwnFileAfreshAndASnapshotKeepsItsWebsites) {
    WriteOwn("<Websites><Service name=\"Mine\"></Websites>");
    TUploadXMLInterface catalogue;
    EXPECT_THAT(catalogue.OwnCatalogueError(), HasSubstr("at line 1"));

    WriteOwn(kOwn);
    // LoadServices reads the own file again, so the fixed file is picked up without a new object.
    catalogue.LoadServices();
    EXPECT_EQ(catalogue.OwnCatalogueError(), "");
    EXPECT_THAT(catalogue.GetServiceNames(), ElementsAre("Mine", "Beta", "Alpha"));
    // The snapshot and the node taken here must keep the own websites after the file is removed
    // and the live catalogue is reloaded without them.
    const auto snapshot = catalogue.Snapshot();
    const TCatalogueNode held = catalogue.GetUploaderNode("Mine");

    fs::remove(OwnFile());
    catalogue.LoadServices();
    EXPECT_THAT(catalogue.GetServiceNames(), ElementsAre("Alpha", "Beta"));
    EXPECT_THAT(snapshot->GetServiceNames(), ElementsAre("Mine", "Beta", "Alpha"));
    EXPECT_TRUE(snapshot->IsOwnService("Beta"));
    EXPECT_EQ(held.Node.ChildElements().at(0).Text(), "own mine");
}

TEST_F(OwnCatalogueTest, OwnWebsitesNeedAnInstalledCatalogue) {
    WriteOwn(kOwn);
    // Plain XML without the test signature is written over the installed catalogue, so even with a
    // valid own file, listing websites and finding one both throw.
    WriteFileAtomically(FProgram / kCatalogueFileName, "<Services><Service name=\"Unsigned\"/></Services>");
    const TUploadXMLInterface catalogue;
    EXPECT_THROW(catalogue.GetServiceNames(), ECatalogueError);
    EXPECT_THROW(catalogue.FindService("Mine"), ECatalogueError);
}

} // namespace
} // namespace quillora
