#pragma once

#include "dataentry/uSelectWebsites.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace quillora {

// Which websites dropped files go to, asked in one step; the choice is remembered.
class TSelectWebsitesForm : public QDialog {
    Q_OBJECT
public:
    TSelectWebsitesForm(const std::vector<std::string>& websiteNames,
                        const std::vector<std::string>& ownWebsiteNames, QWidget* owner);

    // The ticked websites, in list order; read after OK.
    std::vector<std::string> SelectedWebsites() const { return FModel.Selected(); }

    QListWidget* clbSelectWS() const { return FList; }
    QCheckBox* cbDontShowAgain() const { return FDontShowAgain; }
    QPushButton* btnSelAll() const { return FSelectAll; }
    QPushButton* btnOK() const { return FOK; }

    void accept() override;

private:
    void ShowModel();
    void ReadModel();

    TSelectWebsitesModel FModel;
    QLabel* FCaption;
    QListWidget* FList;
    QPushButton* FSelectAll;
    QPushButton* FDeselectAll;
    QCheckBox* FDontShowAgain;
    QPushButton* FOK;
    QPushButton* FCancel;
};

} // namespace quillora
