#pragma once

#include "TestEnvironment.h"
#include "application/uUploadQueue.h"
#include "localization/uLanguage.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillora::test {

// The texts the queue shows, in an English language file of the test's own program folder.
inline const std::string kEnglishTexts = R"(<Language CodePage="1252">
  <string name="cSReadyToUpload">Ready to upload</string>
  <string name="cSEditFirst">Needs editing</string>
  <string name="cSOK">Uploaded</string>
  <string name="cSError">Error</string>
  <string name="cSTerminated">Stopped</string>
  <string name="cSUploadInterrupted">Interrupted: may have been uploaded</string>
  <string name="cSConfirmDelete">Remove the selected videos?</string>
  <string name="cSWarningClearBatch">Remove all videos?</string>
  <string name="cSWrongBatch">This file is not a valid batch file.</string>
</Language>
)";

// A program folder and settings of the test's own with the English texts loaded as the program's
// language, and a folder for video and batch files.
class QueueTest : public ::testing::Test {
protected:
    QueueTest()
        : FProgramFolder("QUILLORA_PROGRAM_FOLDER", FFolder.Path().string()),
          FConfigFolder("XDG_CONFIG_HOME", (FFolder.Path() / "config").string()) {
        WriteLanguage("English", kEnglishTexts);
    }
    void SetUp() override { SetProgramLanguage(FLanguage); }
    void TearDown() override { SetProgramLanguage(nullptr); }

    void WriteLanguage(const std::string& name, const std::string& content) {
        FFolder.Write("Lang/" + name + ".xml", content);
        if (!FLanguage->LoadLanguage(name)) {
            throw std::runtime_error("cannot load the language " + name);
        }
    }

    // A file of `size` bytes in the test folder; its full path.
    std::string VideoFile(const std::string& name, std::size_t size = 10) const {
        return FFolder.Write("videos/" + name, std::string(size, 'v')).string();
    }
    std::filesystem::path FolderPath(const std::string& name) const { return FFolder.Path() / name; }

    // An item for an existing video file, with the given status and URL; the status's kind as a batch
    // file's row gets it.
    TUploadItemPtr Item(const std::string& title, const std::string& status = "",
                        const std::string& videoURL = "") const {
        auto item = std::make_shared<TUploadItem>();
        item->Website = "DemoTube";
        item->Title = title;
        item->Filename = VideoFile(title + ".mp4");
        item->Results.SetStatus(StoredStatusKind(status), status);
        item->Results.VideoURL = videoURL;
        return item;
    }

    TUploadItemPtr UploadedItem(const std::string& title) const {
        return Item(title, "Uploaded", "http://127.0.0.1/watch/" + title);
    }

private:
    TTempFolder FFolder;
    TScopedEnv FProgramFolder;
    TScopedEnv FConfigFolder;
    std::shared_ptr<TXMLLanguage> FLanguage = std::make_shared<TXMLLanguage>();
};

} // namespace quillora::test
