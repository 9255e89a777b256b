#pragma once

#include "localization/uLanguage.h"

#include <QString>

namespace quillora {

// A text of the current language for a window, by its key.
inline QString LanguageText(const char* key) {
    return QString::fromStdString(TranslateUtf8(key));
}

} // namespace quillora
