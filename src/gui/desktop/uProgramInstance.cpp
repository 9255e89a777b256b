#include "gui/desktop/uProgramInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace quillora {

namespace {

// After the desktop entry's id (data/desktop, the metainfo's com.ostrandel.Quillora).
const char* const kName = "com.ostrandel.Quillora";
const char* const kPath = "/com/ostrandel/Quillora";
const char* const kInterface = "com.ostrandel.Quillora.Program";
// The running program answers at once; one that does not within this is hung, and this start runs.
const int kHandOverTimeoutMs = 10000;

} // namespace

TProgramInstance::TProgramInstance(QDBusConnection bus) : FBus(std::move(bus)) {}

bool TProgramInstance::Claim() {
    if (!FBus.isConnected() || !FBus.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots)) {
        return true;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        FBus.interface()->registerService(kName, QDBusConnectionInterface::DontQueueService,
                                          QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        FBus.unregisterObject(kPath);
        return false;
    }
    return true;
}

bool TProgramInstance::HandOver(const QStringList& files) {
    QDBusMessage call = QDBusMessage::createMethodCall(kName, kPath, kInterface, "Open");
    call << files;
    return FBus.call(call, QDBus::Block, kHandOverTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

void TProgramInstance::Open(const QStringList& files) {
    // After the answer: the later start ends at once, whatever the window asks meanwhile.
    QMetaObject::invokeMethod(
        this, [this, files] { emit FilesHandedOver(files); }, Qt::QueuedConnection);
}

} // namespace quillora
