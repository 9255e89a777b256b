/*
 * Forwards a run's start, progress and end to the sleep hold, the taskbar progress and the
 * end-of-run note, all over the given buses.
 */
#include "gui/desktop/uRunOnDesktop.h"

#include "application/uRunSummary.h"
#include "application/uUploadQueue.h"
#include "gui/components/uLanguageText.h"

#include <QWidget>

namespace quillora {

TRunOnDesktop::TRunOnDesktop(QWidget& window, const TDesktopBuses& buses)
    : FWindow(window), FSleep(buses), FLauncher(buses.Session), FNotifier(buses.Session, window) {}

void TRunOnDesktop::Started() {
    FSleep.Hold(LanguageText("cSUploadingVideos"));
    FLauncher.Show(0.0);
}

void TRunOnDesktop::Progressed(const TProgressBar& total) {
    FLauncher.Show(total.Fraction());
}

void TRunOnDesktop::Ended(const TRunTally& tally) {
    FSleep.Release();
    // Only a window that is not active gets a note; the summary and body come from the run's
    // tally.
    if (!FWindow.isActiveWindow()) {
        const TRunEndNote note = RunEndNote(tally);
        FNotifier.Notify(QString::fromStdString(note.Summary), QString::fromStdString(note.Body));
    }
    // The taskbar progress is hidden at the end whether or not a note was sent.
    FLauncher.Hide();
}

} // namespace quillora
