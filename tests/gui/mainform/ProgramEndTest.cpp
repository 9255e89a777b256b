// The desktop program itself, ended by the signals of a shutdown or a closed terminal.
#include "CatalogueTrust.h"
#include "ChildProcess.h"
#include "TestEnvironment.h"
#include "application/uBatchFile.h"
#include "application/uQueueLock.h"
#include "settings/uPaths.h"
#include "settings/uSettings.h"

#include <chrono>
#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Runs each test once per signal number, passed as the parameter.
class ProgramEndTest : public ::testing::TestWithParam<int> {
protected:
    // Gives each test its own folder with the English language file and a catalogue signed with
    // the test key. It also sets English as the language, Auto Update to 0, and one remembered
    // website.
    ProgramEndTest() {
        folder.Write("Lang/English.xml", test::SourceFile("data/Lang/English.xml"));
        folder.Write("UploadServices.enc", test::SourceFile("data/catalogue/UploadServices.xml"));
        test::SignWithTestKey(folder.Path() / "UploadServices.enc");
        WriteRegString(kSettingsKey, "Language", "English");
        WriteRegInteger(kSettingsKey, "Auto Update", 0);
        WriteRegString(kSettingsKey, "SelWebsites", "DemoTube Open\r\n");
    }

    // Waits until the program holds its queue: its window is shown and its files are being added.
    bool HoldsTheQueue(test::TChildProcess& program) const {
        const fs::path lock = QueueLockFileName(GetDefaultBatchFileName());
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code error;
            // On an error file_size returns -1 as an unsigned value, which is greater than 0, so
            // the error is checked as well; a non-empty lock file means the program holds the
            // queue.
            if (fs::file_size(lock, error) > 0 && !error) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        // After 60 seconds without the lock the program is killed, so it is not left running.
        program.Stop(SIGKILL);
        return false;
    }

    test::TTempFolder folder;
    // These point the program's folder and its config and data homes into the temporary folder.
    // Members are destroyed in reverse order, so they are restored before the folder is removed.
    test::TScopedEnv programFolder{"QUILLORA_PROGRAM_FOLDER", folder.Path().string()};
    test::TScopedEnv configHome{"XDG_CONFIG_HOME", (folder.Path() / "config").string()};
    test::TScopedEnv dataHome{"XDG_DATA_HOME", (folder.Path() / "data").string()};
};

TEST_P(ProgramEndTest, TheSignalSavesTheRowsAddedAndFreesTheQueue) {
    const std::string sea = folder.Write("videos/sea.mp4", std::string(1000, 'v')).string();
    const std::string city = folder.Write("videos/city.mp4", std::string(1000, 'v')).string();
    // The offscreen platform lets the window open with no display; the two files are dropped into
    // the queue at start.
    test::TChildProcess program(QUILLORA_PROGRAM, {sea, city}, {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(HoldsTheQueue(program));

    // The signal must make the program end with exit code 0 after saving the rows it added.
    EXPECT_EQ(program.Stop(GetParam()), 0) << "the program ends by itself";

    std::vector<std::string> titles;
    for (const auto& item : LoadBatchFile(GetDefaultBatchFileName())) {
        titles.push_back(item->Title);
    }
    EXPECT_THAT(titles, ElementsAre("sea", "city"));
    EXPECT_FALSE(fs::exists(QueueLockFileName(GetDefaultBatchFileName()))) << "no lock file is left";
}

INSTANTIATE_TEST_SUITE_P(EndSignals, ProgramEndTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& signal) { return signal.param == SIGTERM ? "SIGTERM" : "SIGHUP"; });

} // namespace
} // namespace quillora
