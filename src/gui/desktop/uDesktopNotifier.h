#pragma once

#include <QDBusConnection>
#include <QObject>

class QWidget;

namespace quillora {

// Notes on the desktop through its notification service (org.freedesktop.Notifications). A click on
// the note brings the window to the front. Nothing waits for the service: where none answers, no note
// shows and nothing else changes.
class TDesktopNotifier : public QObject {
    Q_OBJECT
public:
    TDesktopNotifier(QDBusConnection bus, QWidget& window);

    // Shows the note, in place of the one shown before.
    void Notify(const QString& summary, const QString& body);

private slots:
    void ActionInvoked(uint id, const QString& action);

private:
    QDBusConnection FBus;
    QWidget& FWindow;
    // The service's number of the note on the desktop; 0 before the first.
    uint FShownId = 0;
};

} // namespace quillora
