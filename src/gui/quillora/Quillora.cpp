// The desktop program: the program session around the main window.
#include "application/uProgramSession.h"
#include "common/uCoreDumps.h"
#include "common/uEndSignals.h"
#include "common/uVersion.h"
#include "gui/components/uDialogs.h"
#include "gui/components/uLanguageText.h"
#include "gui/components/uQtTranslations.h"
#include "gui/desktop/uDesktopBus.h"
#include "gui/desktop/uProgramEnd.h"
#include "gui/desktop/uProgramInstance.h"
#include "gui/mainform/frmMainForm.h"
#include "http/uUploadRate.h"
#include "settings/uOptionsModel.h"
#include "settings/uSecretStore.h"

#include <QApplication>
#include <algorithm>
#include <filesystem>
#include <iostream>

int main(int argc, char* argv[]) {
    using namespace quillora;
    DisableCoreDumps();
    const std::vector<std::string> arguments(argv, argv + argc);
    if (std::find(arguments.begin(), arguments.end(), "--version") != arguments.end()) {
        std::cout << "quillora " << GetFileVersionText() << '\n';
        return 0;
    }
    // Before anything else: from here on an end signal waits for the window to end the program.
    TEndSignals endSignals;
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quillora");
    QApplication::setApplicationDisplayName("Quillora");
    QApplication::setDesktopFileName("quillora");

    // One program per user: a later start hands its files to the running one and ends.
    TProgramInstance instance(QDBusConnection::sessionBus());
    if (!instance.Claim()) {
        QStringList files;
        for (const std::string& file :
             AbsoluteFilePaths(FilesFromArguments(arguments), std::filesystem::current_path())) {
            files.push_back(QString::fromStdString(file));
        }
        if (instance.HandOver(files)) {
            return 0;
        }
    }

    TProgramSession session(arguments);
    SetPasswordsInMemoryNotice(
        [] { Dialogs().ShowMessage(nullptr, TMessageKind::Warning, LanguageText("cSNoKeyring")); });
    session.Start();
    const TQtTranslations qtTranslations(session.Language());
    SetMaxUploadRate(StoredMaxUploadRate());

    int exitCode = 0;
    {
        TQuilloraMainForm mainForm(session, TDesktopBuses::User());
        QObject::connect(&instance, &TProgramInstance::FilesHandedOver, &mainForm,
                         &TQuilloraMainForm::OpenHandedOverFiles);
        const TProgramEnd programEnd(
            endSignals, [&mainForm] { mainForm.EndNow(); }, [&mainForm] { mainForm.KeepQueue(); });
        mainForm.AddFilesWhenShown(FilesFromArguments(arguments));
        mainForm.show();
        exitCode = QApplication::exec();
        try {
            session.End(mainForm.Queue());
        } catch (const std::exception& error) {
            std::cerr << "quillora: " << error.what() << '\n';
            Dialogs().ShowMessage(nullptr, TMessageKind::Error, QString::fromStdString(error.what()));
            exitCode = 1;
        }
    }
    return exitCode;
}
