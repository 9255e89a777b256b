/*
 * Sets up the benchmark's own program folder: the member initialisers point the program folder and
 * the XDG settings and data homes at a temporary folder. The constructor body then fills it with
 * English texts, a Save folder and settings for language and no auto update.
 */
#include "BenchProgramFolder.h"

#include "BenchSupport.h"
#include "CatalogueTrust.h"
#include "settings/uSettings.h"

namespace quillora::bench {
namespace fs = std::filesystem;

// These initialisers read FFolder.Path(), so FFolder must stay declared before the three
// TScopedEnv members.
TBenchProgramFolder::TBenchProgramFolder()
    : FProgramFolder("QUILLORA_PROGRAM_FOLDER", FFolder.Path().string()),
      FConfigHome("XDG_CONFIG_HOME", (FFolder.Path() / "config").string()),
      FDataHome("XDG_DATA_HOME", (FFolder.Path() / "data").string()) {
    RemoveOnSignal(FFolder.Path());
    fs::create_directories(FFolder.Path() / "Lang");
    fs::create_directories(FFolder.Path() / "Save");
    fs::copy_file(FileBesideThisProgram("Lang/English.xml"), FFolder.Path() / "Lang/English.xml");
    WriteRegString(kSettingsKey, "Language", "English");
    WriteRegInteger(kSettingsKey, "Auto Update", 0);
    // The demo catalogue and the benchmarks' own are signed with the build's test key.
    test::TrustTestSigningKey();
}

fs::path FileBesideThisProgram(const std::string& name) {
    // Found through /proc/self/exe, so the result does not depend on the current directory.
    const fs::path path = fs::read_symlink("/proc/self/exe").parent_path() / name;
    if (!fs::exists(path)) {
        throw std::runtime_error(path.string() + " is missing: build it first");
    }
    return path;
}

} // namespace quillora::bench
