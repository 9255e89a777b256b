#pragma once

#include <string>

namespace quillora {

// The folder of the running executable; the environment variable QUILLORA_PROGRAM_FOLDER overrides it
// (tests, portable copies). Ends in "/".
std::string GetProgramFolder();

// The folder of the files that come with the program (Lang, Help, the catalogue): <prefix>/share/quillora
// for a program installed as <prefix>/lib/quillora, otherwise the program folder. Ends in "/".
std::string GetDataFolder();

// Where the program keeps what it writes (the Save folder, a downloaded catalogue): the program folder
// of a build or a portable copy when it is writable, otherwise (and always for an installed program, even
// one run as root) $XDG_DATA_HOME/Quillora (default ~/.local/share/Quillora). Ends in "/".
std::string GetWritableFolder();

// The folder "Save" in the writable folder, created when missing; throws EFileError when it cannot be.
// Ends in "/".
std::string GetSaveFolder();

// "Default.xml" in the Save folder: the queue's autosave file.
std::string GetDefaultBatchFileName();

// The folder "Lang" in the data folder, ending in "/" so that a file name can be appended directly.
std::string GetLangFolder();

// The help document, "Help/QuilloraHelp.html" in the data folder.
std::string GetHelpFileName();

} // namespace quillora
