/*
 * Sends taskbar progress as launcher-entry signals, throttled by a single-shot pause. The first
 * figure goes out at once and starts the pause; later figures only overwrite the waiting one, and
 * when the pause ends the latest figure goes out. For example, Show(0.1) sends at once, Show(0.2)
 * and Show(0.3) within 250 ms wait, and 0.3 goes out at the timeout.
 */
#include "gui/desktop/uLauncherProgress.h"

#include "gui/desktop/uApplicationId.h"

#include <QDBusMessage>

namespace quillora {

namespace {

const int kPauseMs = 250;

} // namespace

TLauncherProgress::TLauncherProgress(QDBusConnection bus) : FBus(std::move(bus)) {
    FPause.setSingleShot(true);
    FPause.setInterval(kPauseMs);
    QObject::connect(&FPause, &QTimer::timeout, &FPause, [this] { SendWaiting(); });
}

void TLauncherProgress::Show(double fraction) {
    FWaiting = fraction;
    if (!FPause.isActive()) {
        SendWaiting();
    }
}

void TLauncherProgress::Hide() {
    // Stopping the pause lets the next Show send at once.
    FPause.stop();
    FWaiting.reset();
    FShown.reset();
    Send({{"progress-visible", false}});
}

void TLauncherProgress::SendWaiting() {
    // A figure equal to the one already shown sends nothing and leaves the pause off, so the next
    // Show sends at once.
    if (FWaiting && FWaiting != FShown) {
        Send({{"progress", *FWaiting}, {"progress-visible", true}});
        FShown = FWaiting;
        FPause.start();
    }
    FWaiting.reset();
}

void TLauncherProgress::Send(const QVariantMap& properties) {
    QDBusMessage update = QDBusMessage::createSignal("/com/ostrandel/quillora/Launcher",
                                                     "com.canonical.Unity.LauncherEntry", "Update");
    update << QString("application://%1.desktop").arg(kApplicationId) << properties;
    FBus.send(update);
}

} // namespace quillora
