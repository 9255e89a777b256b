#pragma once

#include "CatalogueTrust.h"
#include "CliProcess.h"
#include "DemoWebsiteProcess.h"
#include "TestEnvironment.h"
#include "application/uBatchFile.h"

#include <gtest/gtest.h>

namespace quillora::test {

// The queue commands in a program folder of their own: the English texts and the demo catalogue
// addressing a demo website of the test's own.
class QueueCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FFolder.Write("program/Lang/English.xml", SourceFile("data/Lang/English.xml"));
        // A plain document reads as it is.
        SignWithTestKey(FFolder.Write("program/UploadServices.enc", FWebsite.DemoCatalogueText()));
        FFirst = FFolder.Write("videos/First clip.mp4", std::string(70000, 'a')).string();
        FSecond = FFolder.Write("videos/Second.mp4", std::string(90000, 'b')).string();
    }

    std::vector<TUploadItemPtr> Queue() const { return LoadBatchFile(FBatch); }

    TDemoWebsiteProcess FWebsite{{"--account", "demo:demo"}};
    TTempFolder FFolder;
    std::string FBatch = (FFolder.Path() / "queue.xml").string();
    std::string FFirst;
    std::string FSecond;
    TScopedEnv FProgramEnv{"QUILLORA_PROGRAM_FOLDER", (FFolder.Path() / "program").string()};
    TScopedEnv FConfigEnv{"XDG_CONFIG_HOME", (FFolder.Path() / "config").string()};
    TScopedEnv FDataEnv{"XDG_DATA_HOME", (FFolder.Path() / "data").string()};
};

} // namespace quillora::test
