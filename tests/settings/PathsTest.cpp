/*
 * Checks where the program finds its folders and files. They lie beside the program, in the folder
 * named by an environment variable or else the executable's folder, and otherwise in the user's
 * data folder under XDG_DATA_HOME. The fixture points both variables into a temporary folder, so
 * each test decides, by creating or blocking subfolders, whether the program folder can be used.
 */
#include "TestEnvironment.h"
#include "common/uFileUtils.h"
#include "settings/uPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class PathsTest : public ::testing::Test {
protected:
    // Declared before the two variables, so that its path exists when their values are built from
    // it.
    test::TTempFolder folder;
    test::TScopedEnv program{"QUILLORA_PROGRAM_FOLDER", (folder.Path() / "program").string()};
    test::TScopedEnv data{"XDG_DATA_HOME", (folder.Path() / "data").string()};
};

TEST_F(PathsTest, FoldersBesideTheProgramEndInASlash) {
    fs::create_directories(folder.Path() / "program");
    const std::string programFolder = (folder.Path() / "program").string() + "/";
    EXPECT_EQ(GetProgramFolder(), programFolder);
    EXPECT_EQ(GetLangFolder(), programFolder + "Lang/");
    EXPECT_EQ(GetHelpFileName(), programFolder + "Help/QuilloraHelp.html");
    EXPECT_EQ(GetSaveFolder(), programFolder + "Save/");
    EXPECT_TRUE(fs::is_directory(programFolder + "Save")) << "the Save folder is made when first asked for";
    EXPECT_EQ(GetDefaultBatchFileName(), programFolder + "Save/Default.xml");
}

// The program folder is never created here, so the writable folder falls back to the program's
// subfolder of XDG_DATA_HOME, and the Save folder follows it there.
TEST_F(PathsTest, WithoutAWritableProgramFolderTheUsersDataFolderIsUsed) {
    // A program folder that cannot be written to: here one that does not exist (tests may run as root,
    // who may write anywhere).
    EXPECT_EQ(GetWritableFolder(), (folder.Path() / "data" / "Quillora").string() + "/");
    EXPECT_EQ(GetSaveFolder(), (folder.Path() / "data" / "Quillora" / "Save").string() + "/");
}

TEST_F(PathsTest, ASaveFolderThatCannotBeMadeIsAClearError) {
    // A plain file named Save keeps the folder from being made, and the error must name that path.
    folder.Write("program/Save", "a file in the way");
    try {
        GetSaveFolder();
        FAIL() << "no error";
    } catch (const EFileError& error) {
        EXPECT_THAT(error.what(), HasSubstr((folder.Path() / "program" / "Save").string()));
    }
}

// Not a fixture test, so the variable comes from the real environment; reading /proc/self/exe ties
// the check to Linux.
TEST(ProgramFolderTest, IsTheExecutablesFolderUnlessOverridden) {
    const char* overridden = std::getenv("QUILLORA_PROGRAM_FOLDER");
    if (overridden != nullptr) {
        GTEST_SKIP() << "QUILLORA_PROGRAM_FOLDER is set";
    }
    EXPECT_EQ(GetProgramFolder(), fs::read_symlink("/proc/self/exe").parent_path().string() + "/");
}

} // namespace
} // namespace quillora
