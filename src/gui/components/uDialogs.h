#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QFileDialog;
class QMessageBox;
class QWidget;

namespace quillora {

enum class TAskKind { Confirmation, Warning };
enum class TMessageKind { Information, Warning, Error };

// Every modal question, message box and file chooser of the windows goes through this interface, so
// that tests can answer the next box instead of racing it.
class IDialogs {
public:
    virtual ~IDialogs() = default;
    // A box with Yes and No; true for Yes.
    virtual bool AskYesNo(QWidget* parent, TAskKind kind, const QString& text) = 0;
    virtual void ShowMessage(QWidget* parent, TMessageKind kind, const QString& text) = 0;
    // The chosen existing file(s), or none when the user cancels. `filter` as QFileDialog takes it:
    // "XML Files (*.xml);;All Files (*)".
    virtual std::optional<QString> OpenFileName(QWidget* parent, const QString& caption,
                                                const QString& filter) = 0;
    virtual std::optional<QStringList> OpenFileNames(QWidget* parent, const QString& caption,
                                                     const QString& filter) = 0;
    // `defaultSuffix` ("xml") is appended to a name typed without one.
    virtual std::optional<QString> SaveFileName(QWidget* parent, const QString& caption,
                                                const QString& filter, const QString& defaultSuffix) = 0;
};

// The desktop's boxes and file choosers.
class TQtDialogs : public IDialogs {
public:
    bool AskYesNo(QWidget* parent, TAskKind kind, const QString& text) override;
    void ShowMessage(QWidget* parent, TMessageKind kind, const QString& text) override;
    std::optional<QString> OpenFileName(QWidget* parent, const QString& caption,
                                        const QString& filter) override;
    std::optional<QStringList> OpenFileNames(QWidget* parent, const QString& caption,
                                             const QString& filter) override;
    std::optional<QString> SaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                        const QString& defaultSuffix) override;
};

// The boxes and choosers TQtDialogs shows, built but not yet shown.
std::unique_ptr<QMessageBox> MakeQuestionBox(QWidget* parent, TAskKind kind, const QString& text);
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, TMessageKind kind, const QString& text);
std::unique_ptr<QFileDialog> MakeOpenDialog(QWidget* parent, const QString& caption, const QString& filter,
                                            bool severalFiles);
std::unique_ptr<QFileDialog> MakeSaveDialog(QWidget* parent, const QString& caption, const QString& filter,
                                            const QString& defaultSuffix);

// The dialogs in use: TQtDialogs unless a test has set others.
IDialogs& Dialogs();
// Uses `dialogs` from now on (not owned); nullptr goes back to TQtDialogs.
void SetDialogs(IDialogs* dialogs);

} // namespace quillora
