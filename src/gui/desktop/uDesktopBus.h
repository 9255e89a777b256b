#pragma once

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <functional>

class QDBusMessage;
class QObject;

namespace quillora {

// The buses the desktop program talks to: the user's session bus (notifications, the desktop portal,
// the taskbar entry, the one program per user) and the system bus (logind). A test points both at a bus
// of its own.
struct TDesktopBuses {
    QDBusConnection Session;
    QDBusConnection System;

    static TDesktopBuses User() { return {QDBusConnection::sessionBus(), QDBusConnection::systemBus()}; }
};

// Calls `answered` with the reply or the error once `call` is answered, on the main thread's loop and
// never before; nothing waits for it. The call is forgotten when `context` goes first.
void WhenAnswered(const QDBusPendingCall& call, QObject* context,
                  std::function<void(const QDBusMessage& reply)> answered);

} // namespace quillora
