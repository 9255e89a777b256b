/*
 * Builds a fixed-size account prompt: a white header strip, the website in a disabled one-item
 * combo box, and username and password fields prefilled from the stored part of the account. OK
 * and Cancel map straight to accept and reject, with no checks of their own. The texts are applied
 * once the widgets exist, and a refused account turns the info line red. Answer reads the fields
 * back afterwards, whatever the result was.
 */
#include "gui/dialogs/frmLogin.h"

#include "gui/components/uFitTexts.h"
#include "gui/components/uGradientPanel.h"
#include "gui/components/uIcons.h"
#include "gui/components/uLanguageText.h"
#include "localization/uLanguage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quillora {

TLoginForm::TLoginForm(const std::string& website, const TSiteAccount& shown, QWidget* owner,
                       bool refusedBefore)
    : QDialog(owner), FRefusedBefore(refusedBefore) {
    setObjectName("LoginForm");
    setFixedSize(260, 187);
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);

    auto* background = new TGradientPanel(this);
    // Created before every other child, so the others are drawn above it.
    background->setGeometry(rect());

    auto* pnlTop = new QFrame(this);
    pnlTop->setGeometry(0, 0, 260, 41);
    pnlTop->setFrameShape(QFrame::Panel);
    pnlTop->setFrameShadow(QFrame::Sunken);
    pnlTop->setAutoFillBackground(true);
    pnlTop->setPalette(QPalette(Qt::white));
    auto* img = new QLabel(pnlTop);
    img->setGeometry(7, 7, 24, 24);
    img->setPixmap(ApplicationIcon().pixmap(24, 24));
    FWizardName = new QLabel(pnlTop);
    FWizardName->move(43, 5);
    QFont bold = font;
    bold.setBold(true);
    FWizardName->setFont(bold);
    FInfo = new QLabel(pnlTop);
    FInfo->move(45, 21);

    FWebsiteLabel = new QLabel(this);
    FWebsiteLabel->move(16, 56);
    FWebsite = new QComboBox(this);
    FWebsite->setGeometry(80, 54, 176, 21);
    FWebsite->addItem(QString::fromStdString(website));
    // A single disabled entry: the website is shown but cannot be changed here.
    FWebsite->setEnabled(false);
    FWebsiteLabel->setBuddy(FWebsite);

    FUsernameLabel = new QLabel(this);
    FUsernameLabel->move(16, 84);
    FUsername = new QLineEdit(this);
    FUsername->setObjectName("edUsername");
    FUsername->setGeometry(80, 81, 175, 21);
    FUsernameLabel->setBuddy(FUsername);

    FPasswordLabel = new QLabel(this);
    FPasswordLabel->move(16, 112);
    FPassword = new QLineEdit(this);
    FPassword->setObjectName("edPassword");
    FPassword->setGeometry(80, 108, 175, 21);
    FPassword->setEchoMode(QLineEdit::Password);
    FPasswordLabel->setBuddy(FPassword);

    FSavePassword = new QCheckBox(this);
    FSavePassword->setObjectName("cbSavePassword");
    FSavePassword->setGeometry(12, 135, 157, 17);
    // Storing the password is the default answer.
    FSavePassword->setChecked(true);

    FOK = new QPushButton(this);
    FOK->setObjectName("btnOK");
    FOK->setGeometry(100, 160, 75, 25);
    FOK->setDefault(true);
    FCancel = new QPushButton(this);
    FCancel->setObjectName("btnCancel");
    FCancel->setGeometry(180, 160, 75, 25);
    connect(FOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);

    ApplyLanguage();
    FitTexts(*this);
    FUsername->setText(QString::fromStdString(shown.Username));
    FPassword->setText(QString::fromStdString(shown.Password));
    (FUsername->text().isEmpty() ? FUsername : FPassword)->setFocus();
}

void TLoginForm::ApplyLanguage() {
    setWindowTitle(LanguageText("cSLoginFormCaption"));
    FWizardName->setText(LanguageText("cSLoginFormTopLabel1"));
    // The same flag picks both the wording and, below, the red colour.
    FInfo->setText(LanguageText(FRefusedBefore ? "cSLoginFormRefused" : "cSLoginFormTopLabel2"));
    if (FRefusedBefore) {
        QPalette palette = FInfo->palette();
        palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
        FInfo->setPalette(palette);
    }
    FWebsiteLabel->setText(LanguageText("cSLoginFormLabelWebsite"));
    FUsernameLabel->setText(LanguageText("cSLoginFormLabelUsername"));
    FPasswordLabel->setText(LanguageText("cSLoginFormLabelPassword"));
    FSavePassword->setText(LanguageText("cSLoginFormLabelSavePassword"));
    FOK->setText(LanguageText("cSbtnOK"));
    FCancel->setText(LanguageText("cSbtnCancel"));
    // These labels are only moved, never sized, so each takes the size of its new text before
    // FitTexts runs.
    for (QLabel* label : {FWizardName, FInfo, FWebsiteLabel, FUsernameLabel, FPasswordLabel}) {
        label->adjustSize();
    }
}

TLoginAnswer TLoginForm::Answer() const {
    // Reads straight from the widgets, so it returns the typed values whether the dialog was
    // accepted or rejected.
    return {{FUsername->text().toStdString(), FPassword->text().toStdString()}, FSavePassword->isChecked()};
}

} // namespace quillora
