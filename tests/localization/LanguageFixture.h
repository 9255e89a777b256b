#pragma once

#include "TestEnvironment.h"
#include "localization/uLanguage.h"

#include <gtest/gtest.h>

namespace quillora::test {

// A program folder of its own with an empty "Lang" folder and a settings store of its own; the
// program's language object is set for the test and taken away afterwards.
class LanguageTest : public ::testing::Test {
protected:
    LanguageTest()
        : FProgramFolder("QUILLORA_PROGRAM_FOLDER", FFolder.Path().string()),
          FConfigFolder("XDG_CONFIG_HOME", (FFolder.Path() / "config").string()) {
        std::filesystem::create_directories(FFolder.Path() / "Lang");
    }
    void SetUp() override { SetProgramLanguage(language); }
    void TearDown() override { SetProgramLanguage(nullptr); }

    // Writes Lang/<fileName> with the given content.
    void WriteLanguageFile(const std::string& fileName, const std::string& content) const {
        FFolder.Write("Lang/" + fileName, content);
    }
    std::string LangFolder() const { return (FFolder.Path() / "Lang").string(); }

    std::shared_ptr<TXMLLanguage> language = std::make_shared<TXMLLanguage>();

private:
    TTempFolder FFolder;
    TScopedEnv FProgramFolder;
    TScopedEnv FConfigFolder;
};

} // namespace quillora::test
