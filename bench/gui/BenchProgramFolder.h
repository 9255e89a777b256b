#pragma once

#include "TestEnvironment.h"

#include <filesystem>
#include <string>

namespace quillora::bench {

// A program folder and settings of the benchmark's own, used by this process and inherited by the
// programs it starts: the English texts from beside this program, no catalogue download, and the queue's
// autosave file in the folder's Save/.
class TBenchProgramFolder {
public:
    TBenchProgramFolder();

    const std::filesystem::path& Path() const { return FFolder.Path(); }
    std::filesystem::path Write(const std::string& relativePath, const std::string& content) const {
        return FFolder.Write(relativePath, content);
    }

private:
    test::TTempFolder FFolder;
    test::TScopedEnv FProgramFolder;
    test::TScopedEnv FConfigHome;
    test::TScopedEnv FDataHome;
};

// A file beside this program, where the other programs and the language files are built; throws when
// it is missing.
std::filesystem::path FileBesideThisProgram(const std::string& name);

} // namespace quillora::bench
