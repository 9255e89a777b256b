/*
 * Asks the queue's questions as Yes/No boxes: Warning questions get a warning box, and every other
 * kind gets a confirmation box.
 */
#include "gui/components/uQueueQuestions.h"

#include "gui/components/uDialogs.h"

namespace quillora {

bool TQueueQuestionsFor::AskYesNo(TQuestionKind kind, const std::string& text) {
    const TAskKind askKind = kind == TQuestionKind::Warning ? TAskKind::Warning : TAskKind::Confirmation;
    return Dialogs().AskYesNo(FParent, askKind, QString::fromStdString(text));
}

} // namespace quillora
