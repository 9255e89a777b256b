/*
 * Maps the program's language name to a Qt locale by its English language name and keeps Qt's base
 * translation for that locale installed, loading it again whenever the language changes.
 */
#include "gui/components/uQtTranslations.h"

#include "localization/uLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace quillora {

std::optional<QLocale> LocaleOfLanguage(const std::string& name) {
    const QString wanted = QString::fromStdString(name);
    // Tries each language Qt knows, skipping C, and returns the first whose English name equals
    // the given name exactly.
    for (int code = QLocale::C + 1; code <= QLocale::LastLanguage; ++code) {
        const auto language = static_cast<QLocale::Language>(code);
        if (QLocale::languageToString(language) == wanted) {
            return QLocale(language);
        }
    }
    return std::nullopt;
}

TQtTranslations::TQtTranslations(std::shared_ptr<TXMLLanguage> language) : FLanguage(std::move(language)) {
    FConnection = FLanguage->Changed.Connect([this] { Follow(); });
    Follow();
}

TQtTranslations::~TQtTranslations() {
    QCoreApplication::removeTranslator(&FTranslator);
}

void TQtTranslations::Follow() {
    // Removed first, so a language without a Qt translation leaves no earlier translation
    // installed.
    QCoreApplication::removeTranslator(&FTranslator);
    const std::optional<QLocale> locale = LocaleOfLanguage(FLanguage->Name());
    if (locale &&
        FTranslator.load(*locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&FTranslator);
    }
}

} // namespace quillora
