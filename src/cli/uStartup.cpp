#include "cli/uStartup.h"

#include "catalogue/uUploadXMLInterface.h"
#include "localization/uCodePages.h"
#include "localization/uLanguage.h"
#include "settings/uConnectionSettings.h"
#include "settings/uSecretStore.h"

#include <iostream>

namespace quillora::cli {

void PrepareProgram(bool goesOnline) {
    SetPasswordsInMemoryNotice([] {
        std::cerr << "quillora-cli: no keyring answers, so passwords are kept only while this command runs\n";
    });
    if (goesOnline) {
        ReadConnectionSettings();
    }
    auto language = std::make_shared<TXMLLanguage>();
    try {
        language->LoadLanguage(LanguageNameFromSettings());
    } catch (const std::exception& error) {
        std::cerr << "quillora-cli: " << error.what() << '\n';
    }
    SetProgramLanguage(language);
}

std::shared_ptr<TUploadXMLInterface> LoadCatalogue(const std::optional<std::string>& fileName) {
    auto catalogue =
        fileName ? std::make_shared<TUploadXMLInterface>(*fileName) : std::make_shared<TUploadXMLInterface>();
    catalogue->LoadServices();
    SetProgramCatalogue(catalogue);
    return catalogue;
}

std::string ForTerminal(const std::string& text) {
    if (IsValidUtf8(text)) {
        return text;
    }
    const auto language = ProgramLanguage();
    return CodePageToUtf8(text, language ? language->CodePage() : kAnsiCodePage);
}

} // namespace quillora::cli
