#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace quillora {

// Why a row's upload failed, selectable and copyable.
class TShowErrorForm : public QDialog {
    Q_OBJECT
public:
    TShowErrorForm(const QString& errorText, QWidget* owner);
    QPlainTextEdit* Memo() const { return FMemo; }

private:
    QPlainTextEdit* FMemo;
};

} // namespace quillora
