/*
 * Runs a dialog that shows TSelectWebsitesModel's lines as a checkable list, with Select all,
 * Deselect all and a "don't show again" box. The model holds the state: ShowModel rebuilds the
 * list and the box from it, and ReadModel copies the ticks and the box back. Each button reads
 * before it changes the model and shows it again, so hand-made changes are not lost. OK reads,
 * asks the model to confirm, and stays open with the model's message when it objects.
 */
#include "gui/dialogs/frmSelectWebsites.h"

#include "gui/components/uDialogs.h"
#include "gui/components/uFitTexts.h"
#include "gui/components/uGradientPanel.h"
#include "gui/components/uLanguageText.h"
#include "localization/uLanguage.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace quillora {

TSelectWebsitesForm::TSelectWebsitesForm(const std::vector<std::string>& websiteNames,
                                         const std::vector<std::string>& ownWebsiteNames, QWidget* owner)
    : QDialog(owner), FModel(websiteNames, ownWebsiteNames) {
    setObjectName("SelectWebsitesForm");
    setFixedSize(286, 199);
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);
    (new TGradientPanel(this))->setGeometry(rect());

    FCaption = new QLabel(LanguageText("cSSelWebsitesCaption"), this);
    FCaption->move(8, 8);
    FCaption->adjustSize();
    FList = new QListWidget(this);
    FList->setObjectName("clbSelectWS");
    FCaption->setBuddy(FList);
    // Screen readers get the caption's text as the list's name.
    FList->setAccessibleName(FCaption->text());
    FList->setGeometry(10, 28, 175, 113);
    FSelectAll = new QPushButton(LanguageText("cSSelWebsitesSelectAll"), this);
    FSelectAll->setObjectName("btnSelAll");
    FSelectAll->setGeometry(192, 28, 93, 25);
    FDeselectAll = new QPushButton(LanguageText("cSSelWebsitesDeselectAll"), this);
    FDeselectAll->setObjectName("btnDeselAll");
    FDeselectAll->setGeometry(192, 60, 93, 25);
    FDontShowAgain = new QCheckBox(LanguageText("cSSelWebsitesDontShowAgain"), this);
    FDontShowAgain->setObjectName("cbDontShowAgain");
    FDontShowAgain->setGeometry(6, 146, 267, 17);
    FOK = new QPushButton(LanguageText("cSbtnOK"), this);
    FOK->setObjectName("btnOK");
    FOK->setGeometry(124, 171, 75, 25);
    FOK->setDefault(true);
    FCancel = new QPushButton(LanguageText("cSbtnCancel"), this);
    FCancel->setObjectName("btnCancel");
    FCancel->setGeometry(204, 171, 75, 25);
    setWindowTitle(LanguageText("cSSelWebsitesFormCaption"));
    FitTexts(*this);

    connect(FSelectAll, &QPushButton::clicked, this, [this] {
        // ShowModel also resets the "don't show again" box from the model, so it must be read back
        // first or a changed tick would be lost.
        ReadModel();
        FModel.SelectAll();
        ShowModel();
    });
    connect(FDeselectAll, &QPushButton::clicked, this, [this] {
        ReadModel();
        FModel.DeselectAll();
        ShowModel();
    });
    connect(FOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    ShowModel();
    FList->setFocus();
}

void TSelectWebsitesForm::ShowModel() {
    // Rebuilt from scratch each time, so row i always matches FModel.Lines[i], which ReadModel
    // relies on.
    FList->clear();
    for (const TWebsiteChoice& line : FModel.Lines) {
        auto* item = new QListWidgetItem(QString::fromStdString(line.Caption()), FList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(line.Checked ? Qt::Checked : Qt::Unchecked);
    }
    FList->setCurrentRow(0);
    FDontShowAgain->setChecked(FModel.DontShowAgain);
}

void TSelectWebsitesForm::ReadModel() {
    // Bounded by both counts, so a list and model of different lengths never index past either
    // one.
    for (int row = 0; row < FList->count() && row < static_cast<int>(FModel.Lines.size()); ++row) {
        FModel.Lines[static_cast<std::size_t>(row)].Checked = FList->item(row)->checkState() == Qt::Checked;
    }
    FModel.DontShowAgain = FDontShowAgain->isChecked();
}

void TSelectWebsitesForm::accept() {
    ReadModel();
    // The model returns a message only when it refuses the choice; the dialog then stays open.
    if (const auto message = FModel.Confirm()) {
        Dialogs().ShowMessage(this, TMessageKind::Information, QString::fromStdString(*message));
        return;
    }
    QDialog::accept();
}

} // namespace quillora
