#pragma once

#include <filesystem>
#include <string>

namespace quillora::test {

// A fresh temporary folder, removed again with the object.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    // Writes `content` to a file below the folder (creating subfolders) and returns its path.
    std::filesystem::path Write(const std::string& relativePath, const std::string& content) const;

private:
    std::filesystem::path FPath;
};

// Sets an environment variable for the lifetime of the object and restores it afterwards.
class TScopedEnv {
public:
    TScopedEnv(std::string name, const std::string& value);
    ~TScopedEnv();
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    std::string FName;
    bool FHadValue = false;
    std::string FOldValue;
};

// tests/data in the source tree.
std::filesystem::path TestDataFolder();

// A file of the source tree ("data/Lang/English.xml"), read whole.
std::string SourceFile(const std::string& relativePath);

} // namespace quillora::test
