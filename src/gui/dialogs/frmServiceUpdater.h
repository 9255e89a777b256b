#pragma once

#include "catalogue/uServiceUpdater.h"
#include "gui/components/uQtMainThread.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quillora {

// The small window of a catalogue update: what happens, the download's progress, and Cancel. It
// shows itself when the download begins, says why when it fails, and closes when the update is over.
class TServiceUpdaterForm : public QDialog, private TCatalogueUpdateObserver {
    Q_OBJECT
public:
    explicit TServiceUpdaterForm(QWidget* owner);

    // The due test; runs the update when due and says whether it did.
    bool CheckForUpdates();
    void RunUpdate();
    bool Updating() const { return FUpdater.Updating(); }

    QProgressBar* ProgressBar() const { return FProgressBar; }
    QLabel* lText() const { return FText; }
    QPushButton* btnCancel() const { return FCancel; }

    // Cancel, as the button does; also Escape.
    void reject() override;

private:
    void UpdateStarted() override;
    void UpdateProgress(std::int64_t position, std::int64_t maximum) override;
    void UpdateFinished(const TCatalogueUpdateResult& result) override;

    TQtMainThread FMainThread;
    TCatalogueUpdater FUpdater;
    QProgressBar* FProgressBar;
    QLabel* FText;
    QPushButton* FCancel;
};

// The update at the program's start when it is due, in a window owned by `owner` that frees itself
// when the update is over; none when no update is due.
TServiceUpdaterForm* UpdateCatalogueIfDue(QWidget* owner);
// An update at once, in a window over `owner` that keeps it waiting until the update is over.
TServiceUpdaterForm* UpdateCatalogueNow(QWidget* owner);

} // namespace quillora
