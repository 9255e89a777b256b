/*
 * Builds the program's message boxes and file dialogs and offers them through Dialogs(), which
 * returns the object given to SetDialogs or, when none is set, a TQtDialogs kept for the program's
 * lifetime. The Make functions return configured but unshown dialogs owned by the caller;
 * TQtDialogs runs each one modally with exec and turns its outcome into a bool or an optional
 * path. Every message box is titled with the application's display name and shows its text as
 * plain text.
 */
#include "gui/components/uDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace quillora {
namespace {

// Null makes Dialogs() use the Qt implementation; the object pointed to is never deleted here.
IDialogs* gDialogs = nullptr;

// Any kind other than Warning gets the question icon.
QMessageBox::Icon IconOf(TAskKind kind) {
    return kind == TAskKind::Warning ? QMessageBox::Warning : QMessageBox::Question;
}

QMessageBox::Icon IconOf(TMessageKind kind) {
    switch (kind) {
    case TMessageKind::Information:
        return QMessageBox::Information;
    case TMessageKind::Warning:
        return QMessageBox::Warning;
    case TMessageKind::Error:
        return QMessageBox::Critical;
    }
    // A value outside the enum's listed kinds gets no icon.
    return QMessageBox::NoIcon;
}

std::unique_ptr<QMessageBox> MakeBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                     QMessageBox::StandardButtons buttons) {
    auto box =
        std::make_unique<QMessageBox>(icon, QApplication::applicationDisplayName(), text, buttons, parent);
    // Plain text, so a message containing something like "<b>" is shown literally instead of being
    // taken as rich text.
    box->setTextFormat(Qt::PlainText);
    return box;
}

} // namespace

std::unique_ptr<QMessageBox> MakeQuestionBox(QWidget* parent, TAskKind kind, const QString& text) {
    auto box = MakeBox(parent, IconOf(kind), text, QMessageBox::Yes | QMessageBox::No);
    // Enter answers Yes; Escape or closing the box answers No, so AskYesNo then returns false.
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::No);
    return box;
}

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, TMessageKind kind, const QString& text) {
    return MakeBox(parent, IconOf(kind), text, QMessageBox::Ok);
}

std::unique_ptr<QFileDialog> MakeOpenDialog(QWidget* parent, const QString& caption, const QString& filter,
                                            bool severalFiles) {
    auto dialog = std::make_unique<QFileDialog>(parent, caption, QString(), filter);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Only files that already exist can be accepted.
    dialog->setFileMode(severalFiles ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    return dialog;
}

std::unique_ptr<QFileDialog> MakeSaveDialog(QWidget* parent, const QString& caption, const QString& filter,
                                            const QString& defaultSuffix) {
    auto dialog = std::make_unique<QFileDialog>(parent, caption, QString(), filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The suffix is appended to a name typed without one, so "report" with suffix "csv" becomes
    // "report.csv".
    dialog->setDefaultSuffix(defaultSuffix);
    return dialog;
}

bool TQtDialogs::AskYesNo(QWidget* parent, TAskKind kind, const QString& text) {
    return MakeQuestionBox(parent, kind, text)->exec() == QMessageBox::Yes;
}

void TQtDialogs::ShowMessage(QWidget* parent, TMessageKind kind, const QString& text) {
    MakeMessageBox(parent, kind, text)->exec();
}

std::optional<QString> TQtDialogs::OpenFileName(QWidget* parent, const QString& caption,
                                                const QString& filter) {
    const auto dialog = MakeOpenDialog(parent, caption, filter, false);
    // Cancelling, or accepting with nothing selected, gives no name; otherwise the first selected
    // file is returned.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog->selectedFiles().constFirst();
}

std::optional<QStringList> TQtDialogs::OpenFileNames(QWidget* parent, const QString& caption,
                                                     const QString& filter) {
    const auto dialog = MakeOpenDialog(parent, caption, filter, true);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog->selectedFiles();
}

std::optional<QString> TQtDialogs::SaveFileName(QWidget* parent, const QString& caption,
                                                const QString& filter, const QString& defaultSuffix) {
    const auto dialog = MakeSaveDialog(parent, caption, filter, defaultSuffix);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog->selectedFiles().constFirst();
}

IDialogs& Dialogs() {
    static TQtDialogs qtDialogs;
    // The Qt fallback is built on the first call even when another object is set.
    return gDialogs != nullptr ? *gDialogs : qtDialogs;
}

// Passing null restores the Qt dialogs; the caller must keep the given object alive while it is
// set.
void SetDialogs(IDialogs* dialogs) {
    gDialogs = dialogs;
}

} // namespace quillora
