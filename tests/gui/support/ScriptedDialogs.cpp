/*
 * Stands in for the program's dialogs for its lifetime by installing itself when built and
 * removing itself when destroyed. Each question or chooser is first recorded in FAsked, then
 * answered from the front of the scripted queue; plain messages are only recorded and use no
 * answer. Answers must come in the order the windows ask for them, and each must have the type
 * asked for. Answers still queued when the object goes fail the test.
 */
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace quillora::test {

TScriptedDialogs::TScriptedDialogs() {
    SetDialogs(this);
}

TScriptedDialogs::~TScriptedDialogs() {
    SetDialogs(nullptr);
    // Checked after uninstalling, so nothing asks while the count is reported.
    EXPECT_TRUE(FAnswers.empty()) << FAnswers.size() << " scripted answer(s) were never asked for";
}

void TScriptedDialogs::AnswerYesNo(bool yes) {
    FAnswers.emplace_back(yes);
}

void TScriptedDialogs::AnswerFileName(std::optional<QString> fileName) {
    FAnswers.emplace_back(std::move(fileName));
}

void TScriptedDialogs::AnswerFileNames(std::optional<QStringList> fileNames) {
    FAnswers.emplace_back(std::move(fileNames));
}

template <typename T>
T TScriptedDialogs::NextAnswer(T fallback) {
    // A mismatched answer is not removed: with a file name queued and a yes/no question asked, the
    // question fails and returns the fallback, and the file name stays first for the next chooser.
    if (FAnswers.empty() || !std::holds_alternative<T>(FAnswers.front())) {
        // FAsked.back() is the record each caller pushes just before, so the message names the
        // question that went unanswered.
        ADD_FAILURE() << "no fitting scripted answer for: " << FAsked.back().Text.toStdString();
        return fallback;
    }
    T answer = std::get<T>(std::move(FAnswers.front()));
    FAnswers.pop_front();
    return answer;
}

bool TScriptedDialogs::AskYesNo(QWidget* parent, TAskKind kind, const QString& text) {
    const TDialogCall call =
        kind == TAskKind::Warning ? TDialogCall::AskWarning : TDialogCall::AskConfirmation;
    FAsked.push_back({call, parent, text, {}, {}});
    // Without an answer the question counts as No.
    return NextAnswer<bool>(false);
}

void TScriptedDialogs::ShowMessage(QWidget* parent, TMessageKind kind, const QString& text) {
    const TDialogCall call = kind == TMessageKind::Information ? TDialogCall::ShowInformation
                             : kind == TMessageKind::Warning   ? TDialogCall::ShowWarning
                                                               : TDialogCall::ShowError;
    FAsked.push_back({call, parent, text, {}, {}});
}

std::optional<QString> TScriptedDialogs::OpenFileName(QWidget* parent, const QString& caption,
                                                      const QString& filter) {
    FAsked.push_back({TDialogCall::OpenFileName, parent, caption, filter, {}});
    // Without an answer the chooser counts as cancelled, as do the other choosers.
    return NextAnswer<std::optional<QString>>(std::nullopt);
}

std::optional<QStringList> TScriptedDialogs::OpenFileNames(QWidget* parent, const QString& caption,
                                                           const QString& filter) {
    FAsked.push_back({TDialogCall::OpenFileNames, parent, caption, filter, {}});
    return NextAnswer<std::optional<QStringList>>(std::nullopt);
}

std::optional<QString> TScriptedDialogs::SaveFileName(QWidget* parent, const QString& caption,
                                                      const QString& filter, const QString& defaultSuffix) {
    FAsked.push_back({TDialogCall::SaveFileName, parent, caption, filter, defaultSuffix});
    return NextAnswer<std::optional<QString>>(std::nullopt);
}

} // namespace quillora::test
