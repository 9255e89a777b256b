#pragma once

#include "settings/uSiteAccount.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillora {

// The account of one website, asked for during a run when the website needs one and none is stored.
// Opened window-modal without a loop of its own: the run waits for Answer() meanwhile.
class TLoginForm : public QDialog {
    Q_OBJECT
public:
    // Shows `website` and the part of its account that is stored (`shown`) for the user to complete;
    // `refusedBefore`: the website refused the account given last, and the dialog says so.
    TLoginForm(const std::string& website, const TSiteAccount& shown, QWidget* owner,
               bool refusedBefore = false);

    // What the user typed, with "Save password" as the wish to store it.
    TLoginAnswer Answer() const;

    QLineEdit* edUsername() const { return FUsername; }
    QLineEdit* edPassword() const { return FPassword; }
    QCheckBox* cbSavePassword() const { return FSavePassword; }
    QLabel* lInfo() const { return FInfo; }

private:
    void ApplyLanguage();

    const bool FRefusedBefore;
    QLabel* FWizardName;
    QLabel* FInfo;
    QLabel* FWebsiteLabel;
    QLabel* FUsernameLabel;
    QLabel* FPasswordLabel;
    QComboBox* FWebsite;
    QLineEdit* FUsername;
    QLineEdit* FPassword;
    QCheckBox* FSavePassword;
    QPushButton* FOK;
    QPushButton* FCancel;
};

} // namespace quillora
