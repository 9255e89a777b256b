#pragma once

#include "common/uFormat.h" // ParseWholeNumber

#include <optional>
#include <string>
#include <vector>

namespace quillora {

// The names of the available languages: every file in the folder "Lang", whatever its extension,
// without that extension, sorted without regard to letter case.
std::vector<std::string> ListLanguages();

// The language name of a Windows locale identifier given as decimal text ("1031" gives "German").
// A text that is not a whole number gives "English"; a number the table lacks gives an empty name.
std::string LanguageNameFromLCID(const std::string& text);

// The language the settings ask for: "Language", or when that is empty the name for "LanguageID".
std::string LanguageNameFromSettings();

} // namespace quillora
