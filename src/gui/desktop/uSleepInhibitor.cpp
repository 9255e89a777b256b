/*
 * Holds off sleep with a hold object shared between the inhibitor and the callbacks of its pending
 * bus requests. Hold asks the portal first; a failed or empty portal answer turns to logind, but
 * only while the hold is still wanted. Release marks the hold unwanted, lets go of whatever is
 * already held and drops the inhibitor's share. An answer that arrives later finds Wanted false
 * and lets go of what it was just granted.
 */
#include "gui/desktop/uSleepInhibitor.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>

namespace quillora {

namespace {

const char* const kPortalService = "org.freedesktop.portal.Desktop";
const char* const kPortalPath = "/org/freedesktop/portal/desktop";
// The portal's flags for suspending and for going idle.
const uint kPortalSuspendAndIdle = 4 | 8;

} // namespace

// One hold from Hold to Release. It outlives the inhibitor while a request is unanswered, so that a hold
// granted after the release is let go too.
struct TSleepInhibitor::THold {
    THold(TDesktopBuses buses, QString reason) : Buses(std::move(buses)), Reason(std::move(reason)) {}

    TDesktopBuses Buses;
    QString Reason;
    // Cleared by LetGo; any answer that arrives after that lets go of what it was granted.
    bool Wanted = true;
    // The portal's request while the portal holds; closing it lets go.
    QString PortalRequest;
    // logind's descriptor while logind holds; closing it lets go.
    QDBusUnixFileDescriptor LogindHold;
};

namespace {

using THold = TSleepInhibitor::THold;

// Can run more than once: the request and the descriptor are cleared, so a second call sends
// nothing.
void LetGo(THold& hold) {
    hold.Wanted = false;
    if (!hold.PortalRequest.isEmpty()) {
        hold.Buses.Session.send(QDBusMessage::createMethodCall(kPortalService, hold.PortalRequest,
                                                               "org.freedesktop.portal.Request", "Close"));
        hold.PortalRequest.clear();
    }
    // An empty descriptor takes the place of logind's, giving up this hold's copy.
    hold.LogindHold = QDBusUnixFileDescriptor();
}

void AskLogind(const std::shared_ptr<THold>& hold) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                       "org.freedesktop.login1.Manager", "Inhibit");
    // Asks to block both sleep and idle, with the hold's reason as the cause shown.
    call << QString("sleep:idle") << QString("Quillora") << hold->Reason << QString("block");
    // Tied to the application object rather than the inhibitor, so the answer is handled even
    // after the inhibitor is gone; the lambda's copy of the shared pointer keeps the hold alive
    // until then.
    WhenAnswered(hold->Buses.System.asyncCall(call), QCoreApplication::instance(),
                 [hold](const QDBusMessage& reply) {
                     if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                         return;
                     }
                     hold->LogindHold = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
                     if (!hold->Wanted) {
                         LetGo(*hold);
                     }
                 });
}

void AskPortal(const std::shared_ptr<THold>& hold) {
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       "org.freedesktop.portal.Inhibit", "Inhibit");
    // The empty first argument names no parent window.
    call << QString() << kPortalSuspendAndIdle << QVariantMap{{"reason", hold->Reason}};
    WhenAnswered(hold->Buses.Session.asyncCall(call), QCoreApplication::instance(),
                 [hold](const QDBusMessage& reply) {
                     if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                         if (hold->Wanted) {
                             // Only a failed portal request falls back to logind, and not after a
                             // release.
                             AskLogind(hold);
                         }
                         return;
                     }
                     hold->PortalRequest = reply.arguments().constFirst().value<QDBusObjectPath>().path();
                     if (!hold->Wanted) {
                         LetGo(*hold);
                     }
                 });
}

} // namespace

TSleepInhibitor::TSleepInhibitor(TDesktopBuses buses) : FBuses(std::move(buses)) {}

TSleepInhibitor::~TSleepInhibitor() {
    Release();
}

void TSleepInhibitor::Hold(const QString& reason) {
    // A second Hold while one is held does nothing, so its reason goes unused.
    if (FHold) {
        return;
    }
    FHold = std::make_shared<THold>(FBuses, reason);
    AskPortal(FHold);
}

void TSleepInhibitor::Release() {
    if (FHold) {
        LetGo(*FHold);
        // Pending callbacks still own the hold, so a grant that arrives late can still be let go.
        FHold.reset();
    }
}

} // namespace quillora
