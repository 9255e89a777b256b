/*
 * Shows a fixed-size dialog with an upload's error text beside the critical-message icon, in a
 * read-only box whose text can be selected and copied, and an OK button.
 */
#include "gui/dialogs/frmShowError.h"

#include "gui/components/uFitTexts.h"
#include "gui/components/uGradientPanel.h"
#include "gui/components/uLanguageText.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

namespace quillora {

TShowErrorForm::TShowErrorForm(const QString& errorText, QWidget* owner) : QDialog(owner) {
    setObjectName("ShowErrorForm");
    setWindowTitle(LanguageText("cSShowErrorCaption"));
    setFixedSize(472, 100);
    (new TGradientPanel(this))->setGeometry(rect());

    auto* picture = new QLabel(this);
    picture->setGeometry(10, 10, 32, 32);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));

    FMemo = new QPlainTextEdit(errorText, this);
    FMemo->setObjectName("Memo");
    FMemo->setAccessibleName(LanguageText("cSAccErrorText"));
    FMemo->setGeometry(52, 8, 412, 54);
    FMemo->setReadOnly(true);
    // Keyboard selection lets the text be copied without the mouse.
    FMemo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = FMemo->palette();
    // The inactive window colour as background marks the box as not editable.
    palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Inactive, QPalette::Window));
    FMemo->setPalette(palette);

    auto* ok = new QPushButton(LanguageText("cSbtnOK"), this);
    ok->setObjectName("btnOK");
    ok->setGeometry(389, 68, 75, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    FitTexts(*this);
    // Focus goes to the text, so it can be selected with the keys at once.
    FMemo->setFocus();
}

} // namespace quillora
