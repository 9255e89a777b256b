#pragma once

#include "application/uUploadQueue.h"

class QWidget;

namespace quillora {

// The queue's Yes/No questions, asked in boxes over `parent` through Dialogs().
class TQueueQuestionsFor : public IQueueQuestions {
public:
    explicit TQueueQuestionsFor(QWidget* parent) : FParent(parent) {}

    bool AskYesNo(TQuestionKind kind, const std::string& text) override;

private:
    QWidget* FParent;
};

} // namespace quillora
