/*
 * Runs the program's start and end without windows. The constructor may switch on debug mode, and
 * Start loads the catalogue, reads the connection settings and then loads the language. The
 * catalogue and language objects are made program-wide through SetProgramCatalogue and
 * SetProgramLanguage, and a failed load is kept as error text rather than thrown. The autosave
 * queue is guarded by a TQueueLock on the default batch file: LoadAutosave restores it, and End or
 * Keep save it only while that lock is held.
 */
#include "application/uProgramSession.h"

#include "application/uBatchFile.h"
#include "application/uUploadQueue.h"
#include "catalogue/uUploadXMLInterface.h"
#include "diagnostics/uDebug.h"
#include "localization/uLanguage.h"
#include "settings/uConnectionSettings.h"
#include "settings/uPaths.h"
#include "settings/uSettings.h"

#include <chrono>
#include <ctime>
#include <functional>

namespace quillora {

namespace fs = std::filesystem;

TProgramSession::TProgramSession(const std::vector<std::string>& arguments) {
    if (HasDebugSwitch(arguments)) {
        SetDebugMode(true);
    }
}

void TProgramSession::Start() {
    LoadCatalogue();
    ReadConnectionSettings();
    LoadLanguage();
}

void TProgramSession::LoadCatalogue(const std::optional<fs::path>& fileName) {
    // Both are cleared first, so a failed load leaves neither the previous catalogue nor an old
    // error behind.
    FCatalogueError.clear();
    FCatalogue.reset();
    try {
        FCatalogue = fileName
                         ? std::make_shared<TUploadXMLInterface>(*fileName, TCatalogueTrust::UnsignedDraft)
                         : std::make_shared<TUploadXMLInterface>();
    } catch (const std::exception& error) {
        FCatalogueError = error.what();
        DebugLog(FCatalogueError);
    }
    // The catalogue is published even when it is null, so ProgramCatalogue then gives none rather
    // than a catalogue replaced here.
    SetProgramCatalogue(FCatalogue);
}

bool TProgramSession::HoldAutosave(std::string& heldBy) {
    // The lock is taken on the same path that LoadAutosave reads and Keep writes.
    return FAutosaveLock.Acquire(GetDefaultBatchFileName(), "quillora", heldBy);
}

namespace {

// The names that `list` reads from the program's catalogue; none without a catalogue or with one that
// cannot be read.
std::vector<std::string>
ProgramCatalogueNames(const std::function<std::vector<std::string>(const TUploadXMLInterface&)>& list) {
    const auto catalogue = ProgramCatalogue();
    if (!catalogue) {
        return {};
    }
    try {
        return list(*catalogue);
    } catch (const ECatalogueError& error) {
        DebugLog(error.what());
        return {};
    }
}

} // namespace

std::vector<std::string> ProgramWebsiteNames() {
    return ProgramCatalogueNames(
        [](const TUploadXMLInterface& catalogue) { return catalogue.GetServiceNames(); });
}

std::vector<std::string> ProgramOwnWebsiteNames() {
    return ProgramCatalogueNames(
        [](const TUploadXMLInterface& catalogue) { return catalogue.GetOwnServiceNames(); });
}

void TProgramSession::ReadConnectionSettings() {
    quillora::ReadConnectionSettings();
}

void TProgramSession::LoadLanguage() {
    // The object is made and published once, and later calls reload into it, so every holder of
    // the shared pointer sees the new texts.
    if (!FLanguage) {
        FLanguage = std::make_shared<TXMLLanguage>();
        SetProgramLanguage(FLanguage);
    }
    // The name is read from the settings on every call, so a changed setting takes effect on the
    // next load.
    FLanguageName = LanguageNameFromSettings();
    FLanguageError.clear();
    try {
        FLanguage->LoadLanguage(FLanguageName);
    } catch (const std::exception& error) {
        FLanguageError = error.what();
        DebugLog(FLanguageError);
    }
}

TAutosaveLoad TProgramSession::LoadAutosave(TUploadQueue& queue) const {
    TAutosaveLoad result;
    try {
        const fs::path autosave = GetDefaultBatchFileName();
        // Without an autosave file, Error and KeptAs stay empty and the queue is untouched.
        if (!fs::exists(autosave)) {
            return result;
        }
        try {
            queue.LoadBatch(autosave);
        } catch (const EWrongBatch& error) {
            result.Error = DisplayText(error.Text());
            result.KeptAs = DamagedFileName(autosave);
            // If the rename throws, the outer handler keeps this Error and clears KeptAs, because
            // nothing was moved.
            fs::rename(autosave, result.KeptAs);
        }
    } catch (const std::exception& error) {
        // A folder that cannot be made or a file that cannot be read or moved: the queue stays empty.
        if (result.Error.empty()) {
            result.Error = error.what();
        }
        // On this path no kept file can be reported: either nothing was renamed, or the failure
        // came before the rename.
        result.KeptAs.clear();
    }
    return result;
}

void TProgramSession::End(const TUploadQueue& queue) const {
    Keep(queue.Items());
}

void TProgramSession::Keep(const std::vector<std::shared_ptr<TUploadItem>>& items) const {
    WriteConnectionSettings();
    // The name is written even when its file failed to load, so the choice outlives a missing
    // language file.
    WriteRegString(kSettingsKey, "Language", FLanguageName);
    // The settings are written on every call, but the queue is written only by the session holding
    // the lock.
    if (HoldsAutosave()) {
        SaveBatchFile(GetDefaultBatchFileName(), items);
    }
}

std::vector<std::string> FilesFromArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> files;
    // The loop starts at 1 to leave out the program's own path.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // Each argument is tested on its own, as a list of one.
        if (!HasDebugSwitch({arguments[i]})) {
            files.push_back(arguments[i]);
        }
    }
    return files;
}

std::vector<std::string> AbsoluteFilePaths(const std::vector<std::string>& files,
                                           const fs::path& workingFolder) {
    std::vector<std::string> absolute;
    for (const std::string& file : files) {
        // An absolute `file` replaces `workingFolder` in the join, and the normalising works on
        // the text alone: "/home/u" with "../v/a.mp4" gives "/home/v/a.mp4".
        absolute.push_back((workingFolder / file).lexically_normal().string());
    }
    return absolute;
}

fs::path DamagedFileName(const fs::path& fileName) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string stem = fileName.stem().string() + ".damaged-" + stamp;
    fs::path candidate = fileName.parent_path() / (stem + fileName.extension().string());
    // The first clash adds "-2", and the number then rises until a free name is found.
    for (int number = 2; fs::exists(candidate); ++number) {
        candidate =
            fileName.parent_path() / (stem + "-" + std::to_string(number) + fileName.extension().string());
    }
    return candidate;
}

} // namespace quillora
