#pragma once

#include "common/uSignal.h"

#include <QLocale>
#include <QTranslator>
#include <memory>
#include <optional>
#include <string>

namespace quillora {

class TXMLLanguage;

// Qt's own texts (Yes, No, Cancel, the file chooser) in the program's language: Qt's translation of
// that language is installed now and again whenever the language is loaded; a language Qt has no
// translation for leaves Qt's texts in English.
class TQtTranslations {
public:
    explicit TQtTranslations(std::shared_ptr<TXMLLanguage> language);
    ~TQtTranslations();
    TQtTranslations(const TQtTranslations&) = delete;
    TQtTranslations& operator=(const TQtTranslations&) = delete;

private:
    void Follow();

    std::shared_ptr<TXMLLanguage> FLanguage;
    QTranslator FTranslator;
    TConnection FConnection;
};

// The locale whose Qt translation serves a language of the folder "Lang" ("German" gives de); none
// for a name that is no language Qt knows by that English name.
std::optional<QLocale> LocaleOfLanguage(const std::string& name);

} // namespace quillora
