#pragma once

#include "TestEnvironment.h"
#include "common/uFileUtils.h"
#include "settings/uRegistry.h"
#include "settings/uSecretStore.h"

#include <gtest/gtest.h>

namespace quillora::test {

// A settings file of its own in a temporary XDG_CONFIG_HOME, and passwords in memory, so that no test
// touches the user's settings or keyring.
class SettingsFixture : public ::testing::Test {
protected:
    SettingsFixture() { InstallSecretStore(std::make_unique<TMemorySecretStore>()); }
    ~SettingsFixture() override { InstallSecretStore(std::make_unique<TMemorySecretStore>()); }

    std::filesystem::path SettingsFile() const { return config.Path() / "Ostrandel" / "Quillora.reg"; }
    std::string SettingsText() const { return ReadWholeFile(SettingsFile()); }
    void WriteSettingsText(const std::string& text) const { config.Write("Ostrandel/Quillora.reg", text); }

    TTempFolder config;
    TScopedEnv configHome{"XDG_CONFIG_HOME", config.Path().string()};
};

} // namespace quillora::test
