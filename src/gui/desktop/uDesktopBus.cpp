/*
 * Turns a pending bus call into a callback that runs from the event loop.
 */
#include "gui/desktop/uDesktopBus.h"

#include <QDBusPendingCallWatcher>

namespace quillora {

void WhenAnswered(const QDBusPendingCall& call, QObject* context,
                  std::function<void(const QDBusMessage& reply)> answered) {
    // Owned by `context`, so destroying `context` takes the watcher with it and `answered` never
    // runs after that.
    auto* watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
                         // Deferred, because the watcher is still emitting.
                         finished->deleteLater();
                         answered(finished->reply());
                     });
}

} // namespace quillora
