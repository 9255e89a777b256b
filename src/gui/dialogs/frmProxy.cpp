/*
 * Runs the connection settings dialog: direct, or an HTTP proxy with host, port and an optional
 * login. ShowSettings fills the fields from the stored settings with FFilling set, so the
 * textChanged handlers apply nothing half-filled; after that, every edit, radio or check change
 * goes straight through ApplyFields into ApplyProxyFields. Test connection creates a
 * TConnectionTest and disables the buttons and the group until its callback arrives; done and the
 * destructor drop a test still running. OK applies the fields once more and closes only if they
 * are accepted.
 */
#include "gui/dialogs/frmProxy.h"

#include "gui/components/uDialogs.h"
#include "gui/components/uFitTexts.h"
#include "gui/components/uGradientPanel.h"
#include "gui/components/uLanguageText.h"
#include "localization/uLanguage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

namespace quillora {

namespace {

// A label before its field, placed so that its text ends before the field begins.
QLabel* FieldLabel(QWidget* parent, QWidget* field, int x, int y) {
    // The label has no text yet; the constructor sets it and then sizes it with adjustSize.
    auto* label = new QLabel(parent);
    label->move(x, y);
    label->setBuddy(field);
    return label;
}

} // namespace

TProxyForm::TProxyForm(QWidget* owner, std::string testAddress)
    : QDialog(owner), FTestAddress(std::move(testAddress)) {
    setObjectName("ProxyForm");
    setFixedSize(326, 195);
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);

    auto* pnlMain = new TGradientPanel(this);
    pnlMain->setObjectName("pnlMain");
    pnlMain->setGeometry(rect());

    FMain = new QGroupBox(this);
    FMain->setObjectName("gbMain");
    FMain->setGeometry(8, 4, 310, 152);
    FDirect = new QRadioButton(FMain);
    FDirect->setObjectName("rbDirect");
    FDirect->setGeometry(12, 18, 290, 18);
    // Direct is only the starting state; ShowSettings then checks whichever button the stored
    // settings call for.
    FDirect->setChecked(true);
    FUseProxy = new QRadioButton(FMain);
    FUseProxy->setObjectName("rbUseProxy");
    FUseProxy->setGeometry(12, 38, 290, 18);
    FHost = new QLineEdit(FMain);
    FHost->setObjectName("edtHost");
    FHost->setGeometry(100, 60, 124, 21);
    FHostLabel = FieldLabel(FMain, FHost, 30, 63);
    FPort = new QLineEdit(FMain);
    FPort->setObjectName("edtPort");
    FPort->setGeometry(254, 60, 48, 21);
    FPortLabel = FieldLabel(FMain, FPort, 228, 63);
    FAuth = new QCheckBox(FMain);
    FAuth->setObjectName("cbAuth");
    FAuth->setGeometry(30, 85, 272, 18);
    FUser = new QLineEdit(FMain);
    FUser->setObjectName("edtUser");
    FUser->setGeometry(130, 105, 172, 21);
    FUserLabel = FieldLabel(FMain, FUser, 48, 108);
    FPassword = new QLineEdit(FMain);
    FPassword->setObjectName("edtPassword");
    FPassword->setGeometry(130, 127, 172, 21);
    FPassword->setEchoMode(QLineEdit::Password);
    FPasswordLabel = FieldLabel(FMain, FPassword, 48, 130);

    FTestConnection = new QPushButton(this);
    FTestConnection->setObjectName("btnTestConnection");
    FTestConnection->setGeometry(8, 164, 110, 25);
    FOK = new QPushButton(this);
    FOK->setObjectName("btnOK");
    FOK->setGeometry(162, 164, 75, 25);
    FOK->setDefault(true);
    FCancel = new QPushButton(this);
    FCancel->setObjectName("btnCancel");
    FCancel->setGeometry(243, 164, 75, 25);

    setWindowTitle(LanguageText("cSProxyCaption"));
    FMain->setTitle(LanguageText("cSProxyGBCaption"));
    FDirect->setText(LanguageText("cSProxyDirect"));
    FUseProxy->setText(LanguageText("cSProxyHTTPProxy"));
    FHostLabel->setText(LanguageText("cSProxyLabelProxy"));
    FPortLabel->setText(LanguageText("cSProxyLabelPort"));
    FAuth->setText(LanguageText("cSProxyAuth"));
    FUserLabel->setText(LanguageText("cSProxyUsername"));
    FPasswordLabel->setText(LanguageText("cSProxyPassword"));
    FTestConnection->setText(LanguageText("cSTestConnection"));
    FOK->setText(LanguageText("cSbtnOK"));
    FCancel->setText(LanguageText("cSbtnCancel"));
    // Sized to their translated texts, because the login fields are placed from these widths next.
    for (QLabel* label : {FHostLabel, FPortLabel, FUserLabel, FPasswordLabel}) {
        label->adjustSize();
    }
    // The login fields begin where the longer of their labels ends.
    const int loginLeft = std::max(130, 48 + std::max(FUserLabel->width(), FPasswordLabel->width()) + 6);
    for (QLineEdit* field : {FUser, FPassword}) {
        field->setGeometry(loginLeft, field->y(), 302 - loginLeft, field->height());
    }
    // As wide as its text needs, up to the OK button.
    FTestConnection->resize(std::clamp(FTestConnection->sizeHint().width(), 110, 150),
                            FTestConnection->height());
    FitTexts(*this);

    // Toggled fires for both checking and unchecking, and the two radio buttons are exclusive, so
    // following this one covers both.
    connect(FUseProxy, &QRadioButton::toggled, this, &TProxyForm::UseProxyClicked);
    connect(FAuth, &QCheckBox::toggled, this, &TProxyForm::AuthClicked);
    for (QLineEdit* field : {FHost, FPort, FUser, FPassword}) {
        // Each keystroke applies, so a test always uses what is typed at that moment.
        connect(field, &QLineEdit::textChanged, this, &TProxyForm::ApplyFields);
    }
    connect(FTestConnection, &QPushButton::clicked, this, &TProxyForm::StartTest);
    connect(FOK, &QPushButton::clicked, this, &TProxyForm::accept);
    connect(FCancel, &QPushButton::clicked, this, &TProxyForm::reject);

    // Called after the connections so the fields' enabled states follow the loaded values.
    ShowSettings();
}

TProxyForm::~TProxyForm() {
    EndTest();
}

void TProxyForm::ShowSettings() {
    const TProxyFields fields = ProxyFieldsFromSettings(GetConnectionSettings());
    // The setChecked and setText calls below fire the handlers connected above; with FFilling set,
    // ApplyFields returns at once, while the enable and disable work still happens.
    FFilling = true;
    (fields.UseProxy ? FUseProxy : FDirect)->setChecked(true);
    FHost->setText(QString::fromStdString(fields.Host));
    FPort->setText(QString::fromStdString(fields.Port));
    FUser->setText(QString::fromStdString(fields.Username));
    FPassword->setText(QString::fromStdString(fields.Password));
    FAuth->setChecked(fields.Authentication);
    FFilling = false;
    // Once every field holds its stored value, this sets the enabled states and applies everything
    // in one pass.
    UseProxyClicked();
    AuthClicked();
}

void TProxyForm::UseProxyClicked() {
    const bool useProxy = FUseProxy->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{FHostLabel, FHost, FPortLabel, FPort, FAuth}) {
        // FAuth is disabled along with the host and port, which is what turns the login fields off
        // in AuthClicked even when its box stays ticked.
        control->setEnabled(useProxy);
    }
    AuthClicked();
}

void TProxyForm::AuthClicked() {
    // A ticked box that Direct has disabled still counts as no login.
    const bool login = FAuth->isEnabled() && FAuth->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{FUserLabel, FUser, FPasswordLabel, FPassword}) {
        control->setEnabled(login);
    }
    ApplyFields();
}

bool TProxyForm::ApplyFields() {
    if (FFilling) {
        return true;
    }
    // Built in the order of TProxyFields' members.
    const TProxyFields fields{FUseProxy->isChecked(),      FHost->text().toStdString(),
                              FPort->text().toStdString(), FAuth->isChecked(),
                              FUser->text().toStdString(), FPassword->text().toStdString()};
    if (ApplyProxyFields(fields)) {
        return true;
    }
    // Shown when ApplyProxyFields refuses, the port not being a number, and again on each change
    // while it stays so.
    Dialogs().ShowMessage(this, TMessageKind::Information, LanguageText("cSProxyPortNotNumber"));
    return false;
}

void TProxyForm::accept() {
    // A port that is not a number keeps the dialog open.
    if (ApplyFields()) {
        QDialog::accept();
    }
}

void TProxyForm::done(int result) {
    // done runs for OK, Cancel and closing the window alike, so every way out ends a running test.
    EndTest();
    QDialog::done(result);
}

void TProxyForm::StartTest() {
    // The controls go off first, so no second test can start and neither OK nor Cancel can close
    // the dialog while this one runs.
    EnableTestControls(false);
    // The session takes the connection settings of this moment.
    FTest = std::make_unique<TConnectionTest>(FMainThread, FTestAddress,
                                              [this](bool connected) { TestFinished(connected); });
    FTest->Start();
}

void TProxyForm::TestFinished(bool connected) {
    if (!Testing()) {
        return; // the dialog closed meanwhile
    }
    // FTest is reset before the controls come back, so Testing() is already false when the message
    // shows.
    EndTest();
    EnableTestControls(true);
    if (connected) {
        Dialogs().ShowMessage(this, TMessageKind::Information, LanguageText("cSConnectionOK"));
    } else {
        Dialogs().ShowMessage(this, TMessageKind::Warning, LanguageText("cSConnectionNOTOK"));
    }
}

void TProxyForm::EndTest() {
    // Destroying the test object is what ends it; with no test this does nothing.
    FTest.reset();
}

void TProxyForm::EnableTestControls(bool on) {
    for (QWidget* control : std::initializer_list<QWidget*>{FTestConnection, FOK, FCancel, FMain}) {
        // Disabling FMain disables every field inside it; enabling it again leaves the fields that
        // UseProxyClicked and AuthClicked turned off still off.
        control->setEnabled(on);
    }
}

} // namespace quillora
