#pragma once

#include "gui/components/uDialogs.h"

#include <deque>
#include <variant>
#include <vector>

namespace quillora::test {

enum class TDialogCall {
    AskConfirmation,
    AskWarning,
    ShowInformation,
    ShowWarning,
    ShowError,
    OpenFileName,
    OpenFileNames,
    SaveFileName
};

// One box or chooser that a window asked for.
struct TAskedDialog {
    TDialogCall Call;
    QWidget* Parent;
    QString Text; // the question or message, or the chooser's caption
    QString Filter;
    QString DefaultSuffix;
};

// Answers the windows' boxes and choosers from a script and records every one asked for. In use
// (through Dialogs()) for its lifetime. A box asked for without a fitting scripted answer, and answers
// left unused at the end, fail the test.
class TScriptedDialogs : public IDialogs {
public:
    TScriptedDialogs();
    ~TScriptedDialogs() override;
    TScriptedDialogs(const TScriptedDialogs&) = delete;
    TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

    // The answers to the next questions and choosers, in order; none stands for Cancel.
    void AnswerYesNo(bool yes);
    void AnswerFileName(std::optional<QString> fileName);
    void AnswerFileNames(std::optional<QStringList> fileNames);

    const std::vector<TAskedDialog>& Asked() const { return FAsked; }

    bool AskYesNo(QWidget* parent, TAskKind kind, const QString& text) override;
    void ShowMessage(QWidget* parent, TMessageKind kind, const QString& text) override;
    std::optional<QString> OpenFileName(QWidget* parent, const QString& caption,
                                        const QString& filter) override;
    std::optional<QStringList> OpenFileNames(QWidget* parent, const QString& caption,
                                             const QString& filter) override;
    std::optional<QString> SaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                        const QString& defaultSuffix) override;

private:
    using TAnswer = std::variant<bool, std::optional<QString>, std::optional<QStringList>>;

    // The next answer when it is of the type asked for; a test failure and `fallback` otherwise.
    template <typename T>
    T NextAnswer(T fallback);

    std::deque<TAnswer> FAnswers;
    std::vector<TAskedDialog> FAsked;
};

} // namespace quillora::test
