#pragma once

#include <QDBusConnection>
#include <QTimer>
#include <optional>

namespace quillora {

// Progress on the program's entry in the taskbar or dock, where the desktop shows one
// (com.canonical.Unity.LauncherEntry). Sent at most a few times a second; the latest figure always
// follows.
class TLauncherProgress {
public:
    explicit TLauncherProgress(QDBusConnection bus);
    TLauncherProgress(const TLauncherProgress&) = delete;
    TLauncherProgress& operator=(const TLauncherProgress&) = delete;

    // `fraction` from 0 to 1.
    void Show(double fraction);
    void Hide();

private:
    void SendWaiting();
    void Send(const QVariantMap& properties);

    QDBusConnection FBus;
    // Runs for a while after each update; figures that come meanwhile wait for its end.
    QTimer FPause;
    std::optional<double> FWaiting;
    std::optional<double> FShown;
};

} // namespace quillora
