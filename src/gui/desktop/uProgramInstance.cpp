#include "gui/desktop/uProgramInstance.h"

#include "diagnostics/uDebug.h"
#include "gui/desktop/uApplicationId.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <filesystem>

namespace quillora {

namespace {

const char* const kName = kApplicationId;
const char* const kPath = "/com/ostrandel/quillora";
const char* const kInterface = "com.ostrandel.quillora.Program";
// The running program answers at once; one that does not within this is hung, and this start runs.
const int kHandOverTimeoutMs = 10000;

// A later start hands over absolute paths of the files it was given; anything else on the bus is no
// file for the queue.
bool IsHandedOverFile(const QString& file) {
    const std::filesystem::path path = file.toStdString();
    std::error_code error;
    return path.is_absolute() && std::filesystem::is_regular_file(path, error);
}

QStringList HandedOverFiles(const QStringList& files) {
    QStringList taken;
    for (const QString& file : files) {
        if (IsHandedOverFile(file)) {
            taken.push_back(file);
        } else {
            DebugLog("A file handed over is ignored: \"" + file.toStdString() +
                     "\" is not the absolute path of an existing file");
        }
    }
    return taken;
}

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
        this, [this, taken = HandedOverFiles(files)] { emit FilesHandedOver(taken); }, Qt::QueuedConnection);
}

} // namespace quillora
