#pragma once

#include "application/uQueueLock.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillora {

class TUploadQueue;
struct TUploadItem;
class TUploadXMLInterface;
class TXMLLanguage;

// How the autosave queue came back at start.
struct TAutosaveLoad {
    // The "cSWrongBatch" text (UTF-8) when the file was damaged, or why it could not be read; empty
    // when the queue came back or there was none yet.
    std::string Error;
    // Where a damaged file was kept, so that the empty queue saved at the end does not replace it.
    std::filesystem::path KeptAs;
};

// The program from its start to its end, without windows: the debug switch, the one catalogue and
// language objects, the connection settings and the language name, and the autosave queue. The desktop
// program runs every step; the command line the ones its command needs.
class TProgramSession {
public:
    // The debug switch: any argument, the program's path included, that is "-debug" in any letter case.
    explicit TProgramSession(const std::vector<std::string>& arguments);

    // Start-up as the desktop program does it: the catalogue, the language object, the settings (the
    // connection settings and the language name), then the language file.
    void Start();

    // The program's catalogue from `fileName`, or from the program's own catalogue file. One that
    // cannot be read leaves the program without a catalogue (an update may bring one) and says why in
    // CatalogueError.
    void LoadCatalogue(const std::optional<std::filesystem::path>& fileName = std::nullopt);
    const std::string& CatalogueError() const { return FCatalogueError; }
    // The catalogue LoadCatalogue read; none when it could not. It is also the program's catalogue
    // (ProgramCatalogue) that the windows and the catalogue update reach.
    const std::shared_ptr<TUploadXMLInterface>& Catalogue() const { return FCatalogue; }

    // The connection settings, used by every HTTP session from now on.
    void ReadConnectionSettings();
    // The language name from "Language", or from "LanguageID" when that is empty, and its file, loaded
    // into the program's language object. A file that cannot be read leaves untranslated texts and
    // says why in LanguageError.
    void LoadLanguage();
    const std::string& LanguageName() const { return FLanguageName; }
    const std::string& LanguageError() const { return FLanguageError; }
    const std::shared_ptr<TXMLLanguage>& Language() const { return FLanguage; }

    // The autosave file into `queue`. A damaged file leaves the queue empty and is renamed aside.
    TAutosaveLoad LoadAutosave(TUploadQueue& queue) const;

    // Holds the autosave queue for as long as the session lives, so that no other program (the command
    // line, a second window) changes it meanwhile. False when another holds it, with `heldBy` saying
    // who; throws with the reason when the lock cannot be made.
    bool HoldAutosave(std::string& heldBy);
    bool HoldsAutosave() const { return FAutosaveLock.Held(); }

    // The end of the program: the connection settings and "Language" written, and the queue saved to
    // the autosave file while the session holds it (a queue another program holds is its to save).
    // Throws with the reason when the queue cannot be saved.
    void End(const TUploadQueue& queue) const;
    // What End keeps, while the program goes on: for a desktop session about to end, which may yet
    // end the program without a word.
    void Keep(const std::vector<std::shared_ptr<TUploadItem>>& items) const;

private:
    std::string FCatalogueError;
    std::shared_ptr<TUploadXMLInterface> FCatalogue;
    std::shared_ptr<TXMLLanguage> FLanguage;
    std::string FLanguageName;
    std::string FLanguageError;
    TQueueLock FAutosaveLock;
};

// The files the program was started with, as a desktop entry passes the files opened with it: every
// argument after the program's path but the debug switch.
std::vector<std::string> FilesFromArguments(const std::vector<std::string>& arguments);
// The files as another program, with another working folder, finds them: a relative path is taken
// from `workingFolder`.
std::vector<std::string> AbsoluteFilePaths(const std::vector<std::string>& files,
                                           const std::filesystem::path& workingFolder);

// The websites of the program's catalogue; none without a catalogue or with one that cannot be read.
std::vector<std::string> ProgramWebsiteNames();
// Those of them that are the user's own websites.
std::vector<std::string> ProgramOwnWebsiteNames();

// The name under which a damaged file is kept: "Default.xml" becomes "Default.damaged-20261213-140500.xml"
// (with a number added when that exists too).
std::filesystem::path DamagedFileName(const std::filesystem::path& fileName);

} // namespace quillora
