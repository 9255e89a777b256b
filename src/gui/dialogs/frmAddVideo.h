#pragma once

#include "dataentry/uAddVideoModel.h"
#include "gui/components/uQtMainThread.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillora {

class TFormPanelView;

// The dialog in which the user describes one upload: the website, its account and the website's own
// fields. Opened for Add (no item) or Edit (the row's item); on OK, Item() is the new item.
class TAddVideoForm : public QDialog {
    Q_OBJECT
public:
    // Throws what the catalogue throws when it has no websites to offer.
    TAddVideoForm(const TUploadXMLInterface& catalogue, const TUploadItem* item, QWidget* owner);
    ~TAddVideoForm() override;

    // The item made on OK.
    const TUploadItem& Item() const { return FModel->Result(); }
    TAddVideoModel& Model() { return *FModel; }

    QComboBox* cbWebsite() const { return FWebsite; }
    QGroupBox* gbLogin() const { return FLogin; }
    QLineEdit* edtUsername() const { return FUsername; }
    QLineEdit* edtPassword() const { return FPassword; }
    QCheckBox* cbSavePassword() const { return FSavePassword; }
    QLabel* lVerify() const { return FVerifyResult; }
    QPushButton* btnVerify() const { return FVerify; }
    TFormPanelView* pnlMain() const { return FPanelView; }
    QPushButton* btnCheck() const { return FCheck; }
    QPushButton* btnOK() const { return FOK; }

    // Closing stops an account check still running.
    void done(int result) override;

private:
    void BuildWidgets();
    void ApplyLanguage();
    void ChangeWebsite(int index);
    void ShowLogin();
    // The account fields into the model, however they changed.
    void ReadLogin();
    // The user changed the account: it is stored or forgotten.
    void CredentialsChanged();
    void Verify();
    void ShowVerify();
    void Check();
    void Confirm();
    // Places the data-entry panel and the buttons below it for the panel's height.
    void FitToPanel();
    // Tab goes from the website to the account, the website's fields in their order, then the buttons.
    void OrderTabs();

    // Declared before the model: a check's worker still posts to it while it stops.
    TQtMainThread FMainThread;
    std::unique_ptr<TAddVideoModel> FModel;

    QWidget* FBackground = nullptr;
    QGroupBox* FService = nullptr;
    QComboBox* FWebsite = nullptr;
    QGroupBox* FLogin = nullptr;
    QLabel* FUsernameLabel = nullptr;
    QLineEdit* FUsername = nullptr;
    QLabel* FPasswordLabel = nullptr;
    QLineEdit* FPassword = nullptr;
    QCheckBox* FSavePassword = nullptr;
    QLabel* FVerifyResult = nullptr;
    QPushButton* FVerify = nullptr;
    TFormPanelView* FPanelView = nullptr;
    QPushButton* FCheck = nullptr;
    QPushButton* FOK = nullptr;
    QPushButton* FCancel = nullptr;
};

} // namespace quillora
