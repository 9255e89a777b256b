/*
 * Works out the folders the program reads from and writes to on Linux, from the executable's
 * location, environment variables and whether the program folder is writable. An installed layout
 * is recognised when the executable sits in <prefix>/lib/quillora and <prefix>/share/quillora
 * exists. Then data comes from share, and writes go to the per-user data folder.
 * QUILLORA_PROGRAM_FOLDER replaces the executable folder and also turns off the installed layout.
 */
#include "settings/uPaths.h"

#include "common/uFileUtils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace quillora {
namespace fs = std::filesystem;

namespace {

std::string WithSlash(std::string folder) {
    // A slash is added only when missing, so "/opt/q" and "/opt/q/" both give "/opt/q/".
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string ExecutableFolder() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        // When /proc/self/exe cannot be read, the current working folder stands in.
        return WithSlash(fs::current_path().string());
    }
    return WithSlash(executable.parent_path().string());
}

std::string UserDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require.
    if (dataHome != nullptr && *dataHome == '/') {
        return WithSlash(std::string(dataHome) + "/Quillora");
    }
    const char* home = std::getenv("HOME");
    // Without HOME the path starts at the root: "/.local/share/Quillora/".
    return WithSlash(std::string(home != nullptr ? home : "") + "/.local/share/Quillora");
}

std::optional<std::string> OverriddenProgramFolder() {
    const char* overridden = std::getenv("QUILLORA_PROGRAM_FOLDER");
    if (overridden == nullptr || *overridden == '\0') {
        return std::nullopt;
    }
    return WithSlash(overridden);
}

// The data folder of an installed program, or none for a build or a portable copy.
std::optional<std::string> InstalledDataFolder() {
    if (OverriddenProgramFolder()) {
        return std::nullopt;
    }
    // ExecutableFolder ends in a slash, so parent_path only drops the empty last element:
    // "/usr/lib/quillora/" gives "/usr/lib/quillora".
    const fs::path programFolder = fs::path(ExecutableFolder()).parent_path();
    if (programFolder.filename() != "quillora" || programFolder.parent_path().filename() != "lib") {
        return std::nullopt;
    }
    // For /usr/lib/quillora this is /usr/share/quillora.
    const fs::path dataFolder = programFolder.parent_path().parent_path() / "share" / "quillora";
    std::error_code error;
    if (!fs::is_directory(dataFolder, error)) {
        return std::nullopt;
    }
    return WithSlash(dataFolder.string());
}

} // namespace

std::string GetProgramFolder() {
    return OverriddenProgramFolder().value_or(ExecutableFolder());
}

std::string GetDataFolder() {
    return InstalledDataFolder().value_or(GetProgramFolder());
}

std::string GetWritableFolder() {
    if (InstalledDataFolder()) {
        return UserDataFolder();
    }
    const std::string programFolder = GetProgramFolder();
    // access checks write permission with the real user id; a portable copy in a read-only folder
    // falls back to the user data folder.
    return ::access(programFolder.c_str(), W_OK) == 0 ? programFolder : UserDataFolder();
}

std::string GetSaveFolder() {
    const std::string folder = GetWritableFolder() + "Save/";
    std::error_code error;
    fs::create_directories(folder, error);
    // The directory check covers the case where no error was reported yet the path is not a
    // folder, which the message names as a file in the way.
    if (error || !fs::is_directory(folder)) {
        throw EFileError("Cannot create the folder \"" + folder + "\": " +
                         (error ? error.message() : std::string("a file of that name is in the way")));
    }
    return folder;
}

std::string GetDefaultBatchFileName() {
    return GetSaveFolder() + "Default.xml";
}

std::string GetLangFolder() {
    return GetDataFolder() + "Lang/";
}

std::string GetHelpFileName() {
    return GetDataFolder() + "Help/QuilloraHelp.html";
}

} // namespace quillora
