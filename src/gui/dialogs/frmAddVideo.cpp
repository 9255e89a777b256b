/*
 * Builds the dialog for adding or editing one upload at a fixed design layout, then hands all data
 * to a TAddVideoModel that holds the chosen website, its account and its data-entry panel. The
 * widgets must exist before the model because the model is built from the panel view's metrics, so
 * FitToPanel must also work while FModel is still null. A website change detaches the panel view,
 * lets the model switch, reattaches the model's panel and then redoes the height, the tab chain
 * and the login box. Account edits reach the model through ReadLogin on every change and through
 * CredentialsChanged only on the user's own edits. Verify starts a check whose progress comes back
 * through FMainThread to ShowVerify, and OK closes only when the model accepts.
 */
#include "gui/dialogs/frmAddVideo.h"

#include "gui/components/uDialogs.h"
#include "gui/components/uFitTexts.h"
#include "gui/components/uFormPanelView.h"
#include "gui/components/uGradientPanel.h"
#include "gui/components/uLanguageText.h"
#include "localization/uLanguage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <vector>

namespace quillora {

namespace {

// The design size. 131 is the top of the data-entry panel, below the service box (0 to 52) and the
// login box (52 to 131). kBelowPanel keeps the same gap under the panel at every panel height.
constexpr int kWidth = 361;
constexpr int kHeight = 462;
// From the panel's bottom to the window's.
constexpr int kBelowPanel = kHeight - 131 - kAddVideoPanelHeight;

// Gives the label a position only; its size comes from adjustSize once its text is set.
QLabel* Caption(int left, int top, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->move(left, top);
    return label;
}

// An empty `bounds`, as the three bottom buttons pass, leaves their placing to FitToPanel.
QPushButton* Button(const char* name, QRect bounds, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setGeometry(bounds);
    return button;
}

} // namespace

TAddVideoForm::TAddVideoForm(const TUploadXMLInterface& catalogue, const TUploadItem* item, QWidget* owner)
    : QDialog(owner) {
    setObjectName("AddVideoForm");
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);
    BuildWidgets();
    ApplyLanguage();
    FitTexts(*this);

    // Until this line FModel is null, so the FitToPanel run inside BuildWidgets falls back to
    // kAddVideoPanelHeight.
    FModel = std::make_unique<TAddVideoModel>(catalogue, item, FPanelView->Metrics());
    for (const std::string& website : FModel->Websites()) {
        FWebsite->addItem(QString::fromStdString(website));
    }
    FWebsite->setCurrentIndex(FModel->WebsiteIndex());
    // The list is filled and the index is set before connecting, so neither step triggers
    // ChangeWebsite. The direct call below shows the first website exactly once.
    connect(FWebsite, &QComboBox::currentIndexChanged, this, &TAddVideoForm::ChangeWebsite);
    ChangeWebsite(FModel->WebsiteIndex());
}

// FModel is a member, so it is destroyed before the QDialog base deletes the child widgets. The
// view would otherwise still point into a panel that no longer exists.
TAddVideoForm::~TAddVideoForm() {
    // The view shows the model's panel: it goes first.
    FPanelView->SetPanel(nullptr);
}

void TAddVideoForm::BuildWidgets() {
    // Fixes the width at kWidth here; FitToPanel later keeps whatever width the language's texts
    // have made.
    setFixedSize(kWidth, kHeight);
    FBackground = new TGradientPanel(this);

    FService = new QGroupBox(FBackground);
    FService->setObjectName("gbService");
    FService->setGeometry(0, 0, kWidth, 52);
    FWebsite = new QComboBox(FService);
    FWebsite->setObjectName("cbWebsite");
    FWebsite->setGeometry(7, 18, 346, 21);

    FLogin = new QGroupBox(FBackground);
    FLogin->setObjectName("gbLogin");
    FLogin->setGeometry(0, 52, kWidth, 79);
    FUsernameLabel = Caption(9, 24, FLogin);
    FUsernameLabel->setObjectName("lUsername");
    FUsername = new QLineEdit(FLogin);
    FUsername->setObjectName("edtUsername");
    FUsername->setGeometry(74, 21, 102, 21);
    FUsernameLabel->setBuddy(FUsername);
    FPasswordLabel = Caption(180, 24, FLogin);
    FPasswordLabel->setObjectName("lPassword");
    FPassword = new QLineEdit(FLogin);
    FPassword->setObjectName("edtPassword");
    FPassword->setGeometry(250, 21, 100, 21);
    FPassword->setEchoMode(QLineEdit::Password);
    FPasswordLabel->setBuddy(FPassword);
    FSavePassword = new QCheckBox(FLogin);
    FSavePassword->setObjectName("cbSavePassword");
    FSavePassword->setGeometry(8, 48, 137, 17);
    FSavePassword->setChecked(true);
    FVerifyResult = Caption(153, 51, FLogin);
    FVerifyResult->setObjectName("lVerify");
    FVerify = Button("btnVerify", {273, 47, 75, 25}, FLogin);

    FPanelView = new TFormPanelView(FBackground);
    FPanelView->setObjectName("pnlMain");
    FCheck = Button("btnCheck", {}, FBackground);
    FOK = Button("btnOK", {}, FBackground);
    // Enter in any field presses OK and so goes through Confirm.
    FOK->setDefault(true);
    FCancel = Button("btnCancel", {}, FBackground);
    FitToPanel();

    // textChanged and toggled fire on every change, including ShowLogin's setText, so the model
    // always mirrors the fields. textEdited and clicked fire only on the user's own input, so only
    // that input stores or forgets the account.
    connect(FUsername, &QLineEdit::textChanged, this, &TAddVideoForm::ReadLogin);
    connect(FPassword, &QLineEdit::textChanged, this, &TAddVideoForm::ReadLogin);
    connect(FSavePassword, &QCheckBox::toggled, this, &TAddVideoForm::ReadLogin);
    connect(FUsername, &QLineEdit::textEdited, this, &TAddVideoForm::CredentialsChanged);
    connect(FPassword, &QLineEdit::textEdited, this, &TAddVideoForm::CredentialsChanged);
    connect(FSavePassword, &QCheckBox::clicked, this, &TAddVideoForm::CredentialsChanged);
    connect(FVerify, &QPushButton::clicked, this, &TAddVideoForm::Verify);
    connect(FCheck, &QPushButton::clicked, this, &TAddVideoForm::Check);
    connect(FOK, &QPushButton::clicked, this, &TAddVideoForm::Confirm);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TAddVideoForm::ApplyLanguage() {
    setWindowTitle(LanguageText("cSAddVideoCaption"));
    FOK->setText(LanguageText("cSbtnOK"));
    FCancel->setText(LanguageText("cSbtnCancel"));
    FService->setTitle(LanguageText("cSWebsiteCombo"));
    FLogin->setTitle(LanguageText("cSLoginInfo"));
    FUsernameLabel->setText(LanguageText("cSUsername"));
    FPasswordLabel->setText(LanguageText("cSPassword"));
    FSavePassword->setText(LanguageText("cSSavePassword"));
    FVerify->setText(LanguageText("cSbtnVerify"));
    FCheck->setText(LanguageText("cSbtnCheck"));
    // Caption leaves these labels unsized, so they take the size of the new text here.
    FUsernameLabel->adjustSize();
    FPasswordLabel->adjustSize();
}

void TAddVideoForm::FitToPanel() {
    const int panelHeight = FModel ? FModel->Panel().Height : kAddVideoPanelHeight;
    // For example, a panel 40 pixels taller than kAddVideoPanelHeight gives a height of 462 + 40 =
    // 502, and the buttons then sit at 474 instead of 434.
    const int height = 131 + panelHeight + kBelowPanel;
    // The width stays as the texts of the language have made it.
    const int width = this->width();
    setFixedSize(width, height);
    FBackground->setGeometry(0, 0, width, height);
    FPanelView->setGeometry(0, 131, width, panelHeight);
    const int buttonsTop = height - (kHeight - 434);
    FCheck->setGeometry(3, buttonsTop, 75, 25);
    // OK and Cancel stay anchored to the right edge: each is 75 wide with a 5-pixel gap, at 160
    // and 80 pixels from the edge.
    FOK->setGeometry(width - 160, buttonsTop, 75, 25);
    FCancel->setGeometry(width - 80, buttonsTop, 75, 25);
}

// Runs after every website change because the panel's controls are replaced. Controls whose focus
// policy lacks Qt::TabFocus are left out, so Tab never stops on them.
void TAddVideoForm::OrderTabs() {
    std::vector<QWidget*> chain{FWebsite, FUsername, FPassword, FSavePassword, FVerify};
    for (QWidget* field : FPanelView->ControlWidgets()) {
        if (field->focusPolicy() & Qt::TabFocus) {
            chain.push_back(field);
        }
    }
    chain.insert(chain.end(), {FCheck, FOK, FCancel});
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        QWidget::setTabOrder(chain[i], chain[i + 1]);
    }
}

void TAddVideoForm::ChangeWebsite(int index) {
    // Detached first because the model may replace the panel the view points into.
    FPanelView->SetPanel(nullptr);
    std::optional<std::string> error;
    try {
        error = FModel->SelectWebsite(index);
    } catch (const std::exception& failure) {
        // A thrown error and a returned one take the same path: the new panel is still shown and
        // laid out, and the message comes last, over the dialog in its new state.
        error = failure.what();
    }
    FPanelView->SetPanel(&FModel->Panel());
    FitToPanel();
    OrderTabs();
    ShowLogin();
    if (error) {
        Dialogs().ShowMessage(this, TMessageKind::Error, QString::fromStdString(*error));
    }
}

void TAddVideoForm::ShowLogin() {
    const bool required = FModel->LoginRequired();
    for (QWidget* widget : std::initializer_list<QWidget*>{FLogin, FUsernameLabel, FUsername, FPasswordLabel,
                                                           FPassword, FSavePassword}) {
        widget->setEnabled(required);
    }
    // Each edit's change reads both back into the model.
    const QString username = QString::fromStdString(FModel->Username);
    const QString password = QString::fromStdString(FModel->Password);
    // Setting the username fires ReadLogin, which would copy the old password edit over
    // FModel->Password. That is why both values were read out of the model beforehand.
    FUsername->setText(username);
    FPassword->setText(password);
    ShowVerify();
}

void TAddVideoForm::ReadLogin() {
    FModel->Username = FUsername->text().toStdString();
    FModel->Password = FPassword->text().toStdString();
    FModel->SavePassword = FSavePassword->isChecked();
}

void TAddVideoForm::CredentialsChanged() {
    // The model must hold the new values before it is told they changed.
    ReadLogin();
    try {
        FModel->CredentialsChanged();
    } catch (const std::exception& error) {
        Dialogs().ShowMessage(this, TMessageKind::Error, QString::fromStdString(error.what()));
    }
}

void TAddVideoForm::Verify() {
    try {
        // FMainThread carries the progress callback onto the GUI thread.
        FModel->StartVerify(FMainThread, [this] { ShowVerify(); });
    } catch (const std::exception& error) {
        Dialogs().ShowMessage(this, TMessageKind::Error, QString::fromStdString(error.what()));
    }
    // Shown whether or not the start threw, so the button and the text reflect the model's real
    // state.
    ShowVerify();
}

void TAddVideoForm::ShowVerify() {
    FVerify->setEnabled(FModel->LoginRequired() && !FModel->Verifying());
    FVerifyResult->setText(QString::fromStdString(FModel->VerifyText()));
    QPalette palette = FVerifyResult->palette();
    const bool failed = FModel->VerifyState() == TVerifyState::LoginIncorrect;
    // Only an incorrect login shows red; every other state shows green.
    palette.setColor(QPalette::WindowText, failed ? QColor(255, 0, 0) : QColor(0, 128, 0));
    FVerifyResult->setPalette(palette);
    FVerifyResult->adjustSize();
}

void TAddVideoForm::Check() {
    std::string message;
    const bool valid = FModel->Check(message);
    // Refreshed from the model whether or not the check passes.
    FPanelView->ShowValues();
    if (valid) {
        Dialogs().ShowMessage(this, TMessageKind::Information, LanguageText("cSCheckOK"));
    } else {
        Dialogs().ShowMessage(this, TMessageKind::Warning, QString::fromStdString(message));
    }
}

void TAddVideoForm::Confirm() {
    std::string message;
    bool valid = false;
    try {
        // The dialog stays open on a thrown error and on a refusal; only an accepted Confirm
        // reaches accept().
        valid = FModel->Confirm(message);
    } catch (const std::exception& error) {
        FPanelView->ShowValues();
        Dialogs().ShowMessage(this, TMessageKind::Error, QString::fromStdString(error.what()));
        return;
    }
    FPanelView->ShowValues();
    if (!valid) {
        Dialogs().ShowMessage(this, TMessageKind::Warning, QString::fromStdString(message));
        return;
    }
    accept();
}

void TAddVideoForm::done(int result) {
    // Both accept and reject end here, so every way of closing stops the check.
    FModel->StopVerify();
    QDialog::done(result);
}

} // namespace quillora
