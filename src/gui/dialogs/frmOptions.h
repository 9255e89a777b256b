#pragma once

#include "settings/uOptionsModel.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace quillora {

// The program's options: the language (in force as soon as it is picked), the automatic catalogue
// update and its interval, whether dropped files ask for their websites, the upload speed limit, an
// update at once, and the connection settings. OK stores them and puts the speed limit in force, also
// for an upload under way; the rules live in uOptionsModel.
class TOptionsForm : public QDialog {
    Q_OBJECT
public:
    // Selects `languageInUse` in the language list when it is there.
    TOptionsForm(const std::string& languageInUse, QWidget* owner);

    QComboBox* cbLanguage() const { return FLanguage; }
    QCheckBox* chbAutoUpdateSiteList() const { return FAutoUpdate; }
    QLabel* lUpdateInterval() const { return FUpdateIntervalLabel; }
    QComboBox* cbUpdateInterval() const { return FUpdateInterval; }
    QCheckBox* cbDontShowAgain() const { return FDontShowAgain; }
    QLabel* lUploadRate() const { return FUploadRateLabel; }
    QSpinBox* seUploadRate() const { return FUploadRate; }
    QPushButton* btUpdate() const { return FUpdate; }
    QPushButton* btnConnectionOptions() const { return FConnectionOptions; }
    QPushButton* btnOK() const { return FOK; }

    // Stores the options and closes with OK.
    void accept() override;

private:
    void ApplyOptionsTexts();
    void ShowOptions(const TOptions& options);
    TOptions ShownOptions() const;
    void AutoUpdateClicked();
    void LanguagePicked();
    void UpdateNow();
    void ShowConnectionOptions();

    QLabel* FLanguageLabel;
    QComboBox* FLanguage;
    QCheckBox* FAutoUpdate;
    QLabel* FUpdateIntervalLabel;
    QComboBox* FUpdateInterval;
    QCheckBox* FDontShowAgain;
    QLabel* FUploadRateLabel;
    QSpinBox* FUploadRate;
    QPushButton* FUpdate;
    QPushButton* FConnectionOptions;
    QPushButton* FOK;
    QPushButton* FCancel;
};

} // namespace quillora
