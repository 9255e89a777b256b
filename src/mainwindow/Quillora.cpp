// The desktop program: the program session around the main window.
#include "components/uDialogs.h"
#include "mainwindow/frmMainForm.h"
#include "mainwindow/uProgramSession.h"
#include "settings/uSecretStore.h"

#include <QApplication>
#include <iostream>

int main(int argc, char* argv[]) {
    using namespace quillora;
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quillora");
    QApplication::setApplicationDisplayName("Quillora");
    QApplication::setDesktopFileName("quillora");

    // The session gets every argument, the program name at index 0 included, before the window
    // exists.
    TProgramSession session(std::vector<std::string>(argv, argv + argc));
    SetPasswordsInMemoryNotice([] {
        Dialogs().ShowMessage(nullptr, TMessageKind::Warning,
                              "No keyring answers, so passwords are kept only while Quillora runs.");
    });
    session.Start();

    int exitCode = 0;
    {
        // The form lives in this block, so it is destroyed after session.End has used its queue
        // and before the application object goes.
        TQuilloraMainForm mainForm(session);
        mainForm.show();
        exitCode = QApplication::exec();
        try {
            session.End(mainForm.Queue());
        } catch (const std::exception& error) {
            // A failure while ending is printed and shown in a dialog, and the exit code becomes 1
            // whatever exec returned.
            std::cerr << "quillora: " << error.what() << '\n';
            Dialogs().ShowMessage(nullptr, TMessageKind::Error, QString::fromStdString(error.what()));
            exitCode = 1;
        }
    }
    return exitCode;
}
