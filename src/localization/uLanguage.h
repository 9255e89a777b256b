#pragma once

#include "common/uSignal.h"
#include "common/uStringWithValue.h"
#include "localization/uLanguageNames.h" // ListLanguages and the language name helpers

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace quillora {

// The texts of one language file from the folder "Lang": one entry per "string" element of the
// document element, in file order, each text converted into the code page the file names.
// Lookups may run on any thread while another thread loads a language: a lookup sees either the
// whole old table or the whole new one.
class TXMLLanguage {
public:
    TXMLLanguage();

    // Replaces the entries by those of GetLangFolder() + name + ".xml". False, with no entries, when
    // there is no such file. A file that cannot be read, is not well-formed, has no numeric
    // "CodePage" on its document element or a "string" element without "name" throws an error that
    // names the file (EFileError or EXMLError); the entries read before the failure stay.
    bool LoadLanguage(const std::string& name);

    // The text of the first entry whose key equals `key` exactly; empty when there is none.
    std::string FindText(const std::string& key) const;

    // The code page of the texts, to read them back as Unicode; 0 while no file is loaded.
    int CodePage() const;
    // The name last given to LoadLanguage, also when it found no file; empty before.
    std::string Name() const;

    // Told on the main thread after every LoadLanguage, so that windows put the new texts on.
    TSignal<> Changed;

private:
    struct TTable {
        std::string Name;
        int CodePage = 0;
        TStringWithValueList Strings; // Name: the key, Value: the text in CodePage
    };

    // Fills `table` as far as the file allows; false when there is no such file.
    static bool ReadLanguageFile(const std::filesystem::path& path, TTable& table);
    void Publish(std::shared_ptr<const TTable> table);
    std::shared_ptr<const TTable> Table() const;

    mutable std::mutex FLock;
    std::shared_ptr<const TTable> FTable;
};

// The program's one language object, which Translate and TranslateOrKey consult; none at first (and
// then every lookup yields an empty text).
void SetProgramLanguage(std::shared_ptr<TXMLLanguage> language);
std::shared_ptr<TXMLLanguage> ProgramLanguage();

// FindText on the program's language.
std::string Translate(const std::string& key);
// Translate, or the key itself when that is empty: for texts that may come from the catalogue
// (field captions, the status texts of upload scripts).
std::string TranslateOrKey(const std::string& key);

// The same texts in UTF-8, as every front end shows them: language texts are held in their file's code
// page and decoded here, once.
std::string TranslateUtf8(const std::string& key);
// TranslateOrKey for a caption that is either a language key or already a UTF-8 text.
std::string TranslateOrKeyUtf8(const std::string& key);
// A text ready to show that may come from the language (a status, an error text) or from elsewhere
// (an upload script, a batch file), which is UTF-8.
std::string DisplayText(const std::string& text);

} // namespace quillora
