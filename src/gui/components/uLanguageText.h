#pragma once

#include "common/uFormat.h"
#include "localization/uLanguage.h"

#include <QString>
#include <string>
#include <vector>

namespace quillora {

// Every text of the language reaches a window through here: decoded from its file's code page once, by
// the language itself.
inline QString LanguageText(const char* key) {
    return QString::fromStdString(TranslateUtf8(key));
}

// A template of the language with its %s and %d filled in by `arguments` (UTF-8 texts).
inline QString LanguageText(const char* key, const std::vector<std::string>& arguments) {
    return QString::fromStdString(FormatText(TranslateUtf8(key), arguments));
}

// A file chooser's filter: the files the language names by `key`, then all files.
inline QString FileFilter(const char* key) {
    return LanguageText(key) + ";;" + LanguageText("cSAllFiles");
}

} // namespace quillora
