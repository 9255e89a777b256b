/*
 * Runs the startup steps that commands need through one program session that lasts for the whole
 * process: the keyring notice, the connection settings and the stored upload limit for online
 * commands, the language, and the catalogue. Language problems and problems with the user's own
 * websites are only written to standard error; a catalogue that cannot be loaded throws.
 */
#include "cli/uStartup.h"

#include "application/uProgramSession.h"
#include "catalogue/uUploadXMLInterface.h"
#include "cli/uConsole.h"
#include "http/uUploadRate.h"
#include "settings/uOptionsModel.h"
#include "settings/uSecretStore.h"

#include <iostream>
#include <stdexcept>

namespace quillora::cli {

namespace {

// The command line's part of the program session; main has already looked for the debug switch.
TProgramSession& Session() {
    // Built on the first call and kept, so every call here works on the same session.
    static TProgramSession session({});
    return session;
}

} // namespace

void PrepareProgram(bool goesOnline) {
    SetPasswordsInMemoryNotice([] {
        Chatter() << "quillora-cli: no keyring answers, so passwords are kept only while this command runs"
                  << std::endl;
    });
    if (goesOnline) {
        Session().ReadConnectionSettings();
        // The stored limit is set first, so the upload command's later SetMaxUploadRate call for
        // --limit-rate replaces it for that run.
        SetMaxUploadRate(StoredMaxUploadRate());
    }
    Session().LoadLanguage();
    if (!Session().LanguageError().empty()) {
        std::cerr << "quillora-cli: " << Session().LanguageError() << '\n';
    }
}

std::shared_ptr<TUploadXMLInterface> LoadCatalogue(const std::optional<std::string>& fileName) {
    Session().LoadCatalogue(fileName ? std::optional<std::filesystem::path>(*fileName) : std::nullopt);
    if (!Session().CatalogueError().empty()) {
        throw std::runtime_error(Session().CatalogueError());
    }
    const std::string ownError = Session().Catalogue()->OwnCatalogueError();
    if (!ownError.empty()) {
        std::cerr << "quillora-cli: " << ownError << '\n';
    }
    return Session().Catalogue();
}

} // namespace quillora::cli
