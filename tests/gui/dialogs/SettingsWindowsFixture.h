#pragma once

#include "ProcessEvents.h"
#include "QtPrinters.h"
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"
#include "localization/uLanguage.h"
#include "settings/uConnectionSettings.h"
#include "settings/uSecretStore.h"

#include <QApplication>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace quillora::test {

// A program folder and settings of the test's own, the shipped English and German texts with English
// in force, passwords in memory, and scripted answers to the windows' boxes.
class SettingsWindowsFixture : public ::testing::Test {
protected:
    SettingsWindowsFixture() {
        for (const char* name : {"English", "German"}) {
            folder.Write(std::string("Lang/") + name + ".xml",
                         SourceFile(std::string("data/Lang/") + name + ".xml"));
        }
        InstallSecretStore(std::make_unique<TMemorySecretStore>());
        SetProgramLanguage(language);
        language->LoadLanguage("English");
    }
    ~SettingsWindowsFixture() override {
        SetProgramLanguage(nullptr);
        SetConnectionSettings({});
    }

    // The texts of the boxes shown so far.
    std::vector<QString> Messages() const {
        std::vector<QString> texts;
        for (const TAskedDialog& asked : dialogs.Asked()) {
            texts.push_back(asked.Text);
        }
        return texts;
    }

    TTempFolder folder;
    TScopedEnv programFolder{"QUILLORA_PROGRAM_FOLDER", folder.Path().string()};
    TScopedEnv configHome{"XDG_CONFIG_HOME", (folder.Path() / "config").string()};
    TScopedEnv dataHome{"XDG_DATA_HOME", (folder.Path() / "data").string()};
    std::shared_ptr<TXMLLanguage> language = std::make_shared<TXMLLanguage>();
    TScriptedDialogs dialogs;
};

} // namespace quillora::test
