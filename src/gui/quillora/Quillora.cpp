// The desktop program: the program session around the main window.
#include "application/uProgramSession.h"
#include "common/uCoreDumps.h"
#include "common/uEndSignals.h"
#include "common/uVersion.h"
#include "gui/components/uDialogs.h"
#include "gui/components/uLanguageText.h"
#include "gui/components/uQtTranslations.h"
#include "gui/desktop/uApplicationId.h"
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
#include <initializer_list>
#include <iostream>

namespace {

bool Asks(const std::vector<std::string>& arguments, std::initializer_list<const char*> switches) {
    return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& argument) {
        return std::find(switches.begin(), switches.end(), argument) != switches.end();
    });
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace quillora;
    DisableCoreDumps();
    const std::vector<std::string> arguments(argv, argv + argc);
    // --help and --version are answered before QApplication or the program instance exists, so
    // they need no window system and never reach a running Quillora. When both are given, --help
    // is checked first and wins.
    if (Asks(arguments, {"--help", "-h"})) {
        // For the terminal, not a window: in English, as quillora-cli's help is.
        std::cout << R"(Usage: quillora [-debug] [FILE...]
       quillora --version | --help

Opens the Quillora window, which uploads video files to several video-hosting websites in one run.

  FILE...      video files to add to the queue (to the window already open, if there is one)
  -debug       open the debug window, which logs every request and script step
  --version    print the version and exit
  -h, --help   print this help and exit

The same queue is used from a terminal with quillora-cli. See quillora(1) and quillora-cli(1).
)";
        return 0;
    }
    if (Asks(arguments, {"--version"})) {
        std::cout << VersionLine("quillora") << '\n';
        return 0;
    }
    // Before anything else: from here on an end signal waits for the window to end the program.
    TEndSignals endSignals;
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quillora");
    QApplication::setApplicationDisplayName("Quillora");
    QApplication::setDesktopFileName(kApplicationId);

    // One program per user: a later start hands its files to the running one and ends.
    TProgramInstance instance(QDBusConnection::sessionBus());
    // Claim fails while another instance holds the session-bus claim. The paths are then made
    // absolute against this process's working directory, because the running instance resolves
    // them against its own.
    if (!instance.Claim()) {
        QStringList files;
        for (const std::string& file :
             AbsoluteFilePaths(FilesFromArguments(arguments), std::filesystem::current_path())) {
            files.push_back(QString::fromStdString(file));
        }
        // If the hand-over fails, the code falls through and this process runs as a full program
        // even though it holds no claim.
        if (instance.HandOver(files)) {
            return 0;
        }
    }

    TProgramSession session(arguments);
    // The warning callback is in place before Start runs.
    SetPasswordsInMemoryNotice(
        [] { Dialogs().ShowMessage(nullptr, TMessageKind::Warning, LanguageText("cSNoKeyring")); });
    session.Start();
    // Translations are built after Start, from the session's language, and stay loaded until main
    // returns.
    const TQtTranslations qtTranslations(session.Language());
    // The stored upload limit is applied before the window exists, so it already holds for the
    // first upload.
    SetMaxUploadRate(StoredMaxUploadRate());

    // The inner scope destroys the form and the end-signal hookup before main returns. session.End
    // runs inside it because it reads the form's queue.
    int exitCode = 0;
    {
        TQuilloraMainForm mainForm(session, TDesktopBuses::User());
        // Files handed over by later starts, through Claim and HandOver above, arrive in this
        // form.
        QObject::connect(&instance, &TProgramInstance::FilesHandedOver, &mainForm,
                         &TQuilloraMainForm::OpenHandedOverFiles);
        // Ties the end signals taken at the top of main to the form: one callback calls EndNow,
        // the other KeepQueue.
        const TProgramEnd programEnd(
            endSignals, [&mainForm] { mainForm.EndNow(); }, [&mainForm] { mainForm.KeepQueue(); });
        mainForm.AddFilesWhenShown(FilesFromArguments(arguments));
        mainForm.show();
        // exec blocks until the event loop quits. Its code is returned unless session.End throws.
        exitCode = QApplication::exec();
        // A failing End is reported both on stderr and in a dialog, and exit code 1 replaces the
        // event loop's code.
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
