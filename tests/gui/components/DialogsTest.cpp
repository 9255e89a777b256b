/*
 * Checks the dialog factories by inspecting the Qt objects they return without showing them:
 * icons, buttons, text format, titles, file modes and filters. It also checks the Dialogs()
 * accessor. That accessor returns the desktop TQtDialogs unless a test::TScriptedDialogs exists,
 * which takes its place for its lifetime. A scripted instance gets its answers queued beforehand,
 * hands them out in call order, and records every call in Asked(). That record is how
 * TQueueQuestionsFor is seen to route a question to the right call with its parent window and
 * text.
 */
#include "QtPrinters.h"
#include "ScriptedDialogs.h"
#include "gui/components/uDialogs.h"
#include "gui/components/uQueueQuestions.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QWidget>
#include <gtest/gtest.h>

namespace quillora {
namespace {

// Each case pairs a question kind with the icon its box must show.
struct TQuestionCase {
    TAskKind Kind;
    QMessageBox::Icon Icon;
};

class QuestionBoxTest : public testing::TestWithParam<TQuestionCase> {};

// Plain text keeps markup from being interpreted. Making No the escape button means closing the
// box answers No.
TEST_P(QuestionBoxTest, AsksWithYesAndNoAndTheKindsIcon) {
    QWidget window;
    const auto box = MakeQuestionBox(&window, GetParam().Kind, "Delete the selected rows?");
    EXPECT_EQ(box->icon(), GetParam().Icon);
    EXPECT_EQ(box->text(), "Delete the selected rows?");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::No));
    EXPECT_EQ(box->windowTitle(), QApplication::applicationDisplayName());
    EXPECT_EQ(box->parentWidget(), &window);
}

INSTANTIATE_TEST_SUITE_P(Kinds, QuestionBoxTest,
                         testing::Values(TQuestionCase{TAskKind::Confirmation, QMessageBox::Question},
                                         TQuestionCase{TAskKind::Warning, QMessageBox::Warning}));

struct TMessageCase {
    TMessageKind Kind;
    QMessageBox::Icon Icon;
};

class MessageBoxTest : public testing::TestWithParam<TMessageCase> {};

TEST_P(MessageBoxTest, ShowsTheTextWithOkAndTheKindsIcon) {
    // A null parent is accepted. The tags come back unchanged and are shown literally because the
    // format is PlainText.
    const auto box = MakeMessageBox(nullptr, GetParam().Kind, "<b>not markup</b>");
    EXPECT_EQ(box->icon(), GetParam().Icon);
    EXPECT_EQ(box->text(), "<b>not markup</b>");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MessageBoxTest,
                         testing::Values(TMessageCase{TMessageKind::Information, QMessageBox::Information},
                                         TMessageCase{TMessageKind::Warning, QMessageBox::Warning},
                                         TMessageCase{TMessageKind::Error, QMessageBox::Critical}));

// The ";;" separator splits this into the two name filters the tests expect.
const QString kBatchFilter = "XML Files (*.xml);;All Files (*)";

TEST(FileDialogTest, OpenChoosesExistingFilesOneOrSeveral) {
    for (const bool several : {false, true}) {
        const auto dialog = MakeOpenDialog(nullptr, "Load batch", kBatchFilter, several);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        // A single choice needs ExistingFile, and several need ExistingFiles. Both modes accept
        // only files that exist.
        EXPECT_EQ(dialog->fileMode(), several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        EXPECT_EQ(dialog->windowTitle(), "Load batch");
        EXPECT_EQ(dialog->nameFilters(), QStringList({"XML Files (*.xml)", "All Files (*)"}));
    }
}

TEST(FileDialogTest, SaveAppendsTheDefaultSuffix) {
    const auto dialog = MakeSaveDialog(nullptr, "Save batch", kBatchFilter, "xml");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->defaultSuffix(), "xml");
    EXPECT_EQ(dialog->nameFilters(), QStringList({"XML Files (*.xml)", "All Files (*)"}));
}

TEST(DialogsTest, TheDesktopsBoxesAreInUseUnlessATestSetsOthers) {
    EXPECT_NE(dynamic_cast<TQtDialogs*>(&Dialogs()), nullptr);
    {
        test::TScriptedDialogs scripted;
        EXPECT_EQ(&Dialogs(), &scripted);
    }
    EXPECT_NE(dynamic_cast<TQtDialogs*>(&Dialogs()), nullptr);
}

struct TQueueQuestionCase {
    TQuestionKind Kind;
    bool Answer;
    test::TDialogCall Call;
};

class QueueQuestionsTest : public testing::TestWithParam<TQueueQuestionCase> {};

// Each kind must map to its own scripted call: Confirmation to AskConfirmation and Warning to
// AskWarning. The answer comes back unchanged.
TEST_P(QueueQuestionsTest, AsksTheQueuesQuestionOverTheWindowAndReturnsTheAnswer) {
    QWidget window;
    test::TScriptedDialogs dialogs;
    dialogs.AnswerYesNo(GetParam().Answer);
    TQueueQuestionsFor questions(&window);

    EXPECT_EQ(questions.AskYesNo(GetParam().Kind, "Alle Zeilen löschen?"), GetParam().Answer);

    ASSERT_EQ(dialogs.Asked().size(), 1u);
    EXPECT_EQ(dialogs.Asked()[0].Call, GetParam().Call);
    EXPECT_EQ(dialogs.Asked()[0].Parent, &window);
    // The non-ASCII text is compared through fromUtf8, so it must pass through unaltered.
    EXPECT_EQ(dialogs.Asked()[0].Text, QString::fromUtf8("Alle Zeilen löschen?"));
}

INSTANTIATE_TEST_SUITE_P(
    KindsAndAnswers, QueueQuestionsTest,
    testing::Values(TQueueQuestionCase{TQuestionKind::Confirmation, true, test::TDialogCall::AskConfirmation},
                    TQueueQuestionCase{TQuestionKind::Warning, false, test::TDialogCall::AskWarning}));

TEST(ScriptedDialogsTest, AnswersChoosersInOrderAndRecordsWhatWasAsked) {
    test::TScriptedDialogs dialogs;
    // Answers are consumed in order. The file name serves SaveFileName, and nullopt makes
    // OpenFileNames return no choice.
    dialogs.AnswerFileName(QString("/tmp/queue.xml"));
    dialogs.AnswerFileNames(std::nullopt);

    EXPECT_EQ(Dialogs().SaveFileName(nullptr, "Save batch", kBatchFilter, "xml"), QString("/tmp/queue.xml"));
    EXPECT_EQ(Dialogs().OpenFileNames(nullptr, "Add files", "All Files (*)"), std::nullopt);
    // A message needs no queued answer but is still recorded, as ShowError for the Error kind.
    Dialogs().ShowMessage(nullptr, TMessageKind::Error, "cannot read");

    ASSERT_EQ(dialogs.Asked().size(), 3u);
    EXPECT_EQ(dialogs.Asked()[0].Call, test::TDialogCall::SaveFileName);
    EXPECT_EQ(dialogs.Asked()[0].Filter, kBatchFilter);
    EXPECT_EQ(dialogs.Asked()[0].DefaultSuffix, "xml");
    EXPECT_EQ(dialogs.Asked()[1].Call, test::TDialogCall::OpenFileNames);
    EXPECT_EQ(dialogs.Asked()[2].Call, test::TDialogCall::ShowError);
    EXPECT_EQ(dialogs.Asked()[2].Text, "cannot read");
}

} // namespace
} // namespace quillora
