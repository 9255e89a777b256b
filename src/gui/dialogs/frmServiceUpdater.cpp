/*
 * Runs the progress window of a catalogue update. TCatalogueUpdater reports through the
 * TCatalogueUpdateObserver methods overridden here: UpdateStarted centres and shows the window,
 * UpdateProgress moves the bar, and UpdateFinished hides it, reports a failure or a reload error,
 * and finishes the dialog. Cancel and Escape only ask the updater to cancel, so the window closes
 * when the updater reports back. The two free functions create forms that free themselves once
 * they finish.
 */
#include "gui/dialogs/frmServiceUpdater.h"

#include "gui/components/uDialogs.h"
#include "gui/components/uGradientPanel.h"
#include "gui/components/uLanguageText.h"
#include "localization/uLanguage.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillora {

namespace {

// The bar counts in thousandths, so that downloads beyond the range of an int still move it.
constexpr int kBarSteps = 1000;

// A window that frees itself once its update is over.
TServiceUpdaterForm* MakeUpdaterForm(QWidget* owner) {
    auto* form = new TServiceUpdaterForm(owner);
    // finished is emitted by done, so every update that ends frees its window on a later turn of
    // the event loop.
    QObject::connect(form, &QDialog::finished, form, &QObject::deleteLater);
    return form;
}

} // namespace

TServiceUpdaterForm::TServiceUpdaterForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FUpdater(FMainThread, static_cast<TCatalogueUpdateObserver&>(*this)) {
    setObjectName("ServiceUpdaterForm");
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);

    auto* pnlMain = new TGradientPanel(this);
    pnlMain->setObjectName("pnlMain");
    FText = new QLabel(pnlMain);
    FText->setObjectName("lText");
    FProgressBar = new QProgressBar(pnlMain);
    FProgressBar->setObjectName("ProgressBar");
    // With the range 0 to 1000, each step is one thousandth of the download.
    FProgressBar->setRange(0, kBarSteps);
    FProgressBar->setValue(0);
    FCancel = new QPushButton(pnlMain);
    FCancel->setObjectName("btnCancel");
    FCancel->setDefault(true);
    FCancel->setFixedWidth(75);

    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(pnlMain);
    auto* layout = new QGridLayout(pnlMain);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(FText, 0, 0, 1, 2);
    layout->addWidget(FProgressBar, 1, 0);
    layout->addWidget(FCancel, 1, 1);
    connect(FCancel, &QPushButton::clicked, this, &TServiceUpdaterForm::reject);

    setWindowTitle(LanguageText("cSUpdatesCaption"));
    FText->setText(LanguageText("cSGettingUpdates"));
    FCancel->setText(LanguageText("cSUpdatesCancelButton"));
    // The designed size, or wider where a language's text needs it.
    setFixedSize(QSize(322, 59).expandedTo(sizeHint()));
}

bool TServiceUpdaterForm::CheckForUpdates() {
    return FUpdater.CheckForUpdates();
}

void TServiceUpdaterForm::RunUpdate() {
    FUpdater.RunUpdate();
}

void TServiceUpdaterForm::reject() {
    // The window closes when the updater reports the cancelled attempt.
    FUpdater.Cancel();
}

void TServiceUpdaterForm::UpdateStarted() {
    if (parentWidget() != nullptr) {
        // The offset between the two centres puts this window's middle over the middle of the
        // owner's top-level window.
        move(parentWidget()->window()->geometry().center() - rect().center());
    }
    show();
}

void TServiceUpdaterForm::UpdateProgress(std::int64_t position, std::int64_t maximum) {
    // A maximum of 0 or less leaves the bar where it is, since there is nothing to divide by. For
    // example, 1,500,000,000 of 3,000,000,000 bytes gives 1,500,000,000 × 1000 / 3,000,000,000 =
    // 500; the product is formed in 64 bits.
    if (maximum > 0) {
        FProgressBar->setValue(static_cast<int>(position * kBarSteps / maximum));
    }
}

void TServiceUpdaterForm::UpdateFinished(const TCatalogueUpdateResult& result) {
    hide();
    if (result.Outcome == cuoFailed) {
        Dialogs().ShowMessage(parentWidget(), TMessageKind::Error,
                              LanguageText("cSErrorFailedToUpdate") + "\n\n" +
                                  QString::fromStdString(result.Failure));
    }
    if (!result.ReloadError.empty()) {
        Dialogs().ShowMessage(parentWidget(), TMessageKind::Warning,
                              QString::fromStdString(result.ReloadError));
    }
    // Only a completed update gives Accepted; a failed or cancelled one gives Rejected. done also
    // emits finished, which frees the window.
    done(result.Outcome == cuoUpdated ? Accepted : Rejected);
}

TServiceUpdaterForm* UpdateCatalogueIfDue(QWidget* owner) {
    TServiceUpdaterForm* form = MakeUpdaterForm(owner);
    // No update is due, so finished is never emitted; the form is deleted here instead.
    if (!form->CheckForUpdates()) {
        delete form;
        return nullptr;
    }
    return form;
}

TServiceUpdaterForm* UpdateCatalogueNow(QWidget* owner) {
    TServiceUpdaterForm* form = MakeUpdaterForm(owner);
    // The owner's window stays blocked until this window finishes.
    form->setWindowModality(Qt::WindowModal);
    form->RunUpdate();
    return form;
}

} // namespace quillora
