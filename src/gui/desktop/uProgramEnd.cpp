/*
 * Watches the end-signal descriptor with a socket notifier and calls `end` when signals arrive. It
 * also calls `keep` on each of the session manager's commit and save-state requests.
 */
#include "gui/desktop/uProgramEnd.h"

#include "common/uEndSignals.h"

#include <QGuiApplication>
#include <QSessionManager>

namespace quillora {

TProgramEnd::TProgramEnd(TEndSignals& endSignals, std::function<void()> end, std::function<void()> keep,
                         QObject* parent)
    : QObject(parent), FSignals(endSignals), FEnd(std::move(end)), FKeep(std::move(keep)),
      FNotifier(endSignals.Descriptor(), QSocketNotifier::Read) {
    connect(&FNotifier, &QSocketNotifier::activated, this, &TProgramEnd::SignalsCame);
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { FKeep(); });
    connect(qGuiApp, &QGuiApplication::saveStateRequest, this, [this](QSessionManager&) { FKeep(); });
}

void TProgramEnd::SignalsCame() {
    bool came = false;
    // Takes every pending signal, so several signals arriving together call `end` only once; a
    // wakeup with no signal calls nothing.
    while (FSignals.Take()) {
        came = true;
    }
    if (came) {
        FEnd();
    }
}

} // namespace quillora
