/*
 * Sends notes to the desktop's notification service and keeps the number the service gave the last
 * note. Each new note therefore replaces the previous one. Notify's answer arrives later through
 * WhenAnswered, and ActionInvoked matches incoming clicks against that number to bring the window
 * forward.
 */
#include "gui/desktop/uDesktopNotifier.h"

#include "gui/components/uDesktopServices.h"
#include "gui/components/uLanguageText.h"
#include "gui/desktop/uDesktopBus.h"

#include <QDBusMessage>
#include <QWidget>

namespace quillora {

namespace {

const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";
const char* const kInterface = "org.freedesktop.Notifications";
// The action a click on the note's body invokes.
const char* const kDefaultAction = "default";

} // namespace

TDesktopNotifier::TDesktopNotifier(QDBusConnection bus, QWidget& window)
    : FBus(std::move(bus)), FWindow(window) {
    // From any sender: naming the service would make Qt look up its owner, which waits for the bus.
    FBus.connect(QString(), kPath, kInterface, "ActionInvoked", this, SLOT(ActionInvoked(uint, QString)));
}

void TDesktopNotifier::Notify(const QString& summary, const QString& body) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    // FShownId goes in as the note to replace: 0 asks for a new note, and a nonzero id replaces
    // that note.
    call << QString("Quillora") << FShownId << QString("quillora") << summary << body
         << QStringList{kDefaultAction, LanguageText("cSShowMainWindow")}
         << QVariantMap{{"desktop-entry", "quillora"}} << qint32(-1);
    WhenAnswered(FBus.asyncCall(call), this, [this](const QDBusMessage& reply) {
        // An error or an empty answer keeps the old number.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            FShownId = reply.arguments().constFirst().toUInt();
        }
    });
}

void TDesktopNotifier::ActionInvoked(uint id, const QString& action) {
    // Because the signal is received from any sender, clicks on other programs' notes and on
    // earlier notes arrive here as well; only the default action of the current note counts.
    if (FShownId != 0 && id == FShownId && action == kDefaultAction) {
        BringToFront(FWindow);
    }
}

} // namespace quillora
