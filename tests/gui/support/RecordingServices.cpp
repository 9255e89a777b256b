/*
 * Serves a virtual object at "/" and every path below it on the given connection. handleMessage
 * records each incoming call, then answers it from the map keyed "interface.member" or replies
 * with an UnknownMethod error. ListenTo routes matching signals from any sender and path to Heard,
 * which stores them in order. Calls filters the recorded calls by the same key.
 */
#include "RecordingServices.h"

#include <QDBusConnectionInterface>
#include <stdexcept>

namespace quillora::test {

namespace {

QString MethodOf(const QDBusMessage& message) {
    // Interface "a.b" and member "C" give "a.b.C", the key used by Answer and Calls.
    return message.interface() + "." + message.member();
}

} // namespace

TRecordingServices::TRecordingServices(QDBusConnection bus) : FBus(std::move(bus)) {
    // SubPath makes this object receive calls to any path under "/" as well.
    if (!FBus.registerVirtualObject("/", this, QDBusConnection::SubPath)) {
        throw std::runtime_error("cannot serve the recording services");
    }
}

TRecordingServices::~TRecordingServices() {
    FBus.unregisterObject("/", QDBusConnection::UnregisterTree);
}

void TRecordingServices::Own(const QString& name) {
    if (!FBus.registerService(name)) {
        throw std::runtime_error("cannot own " + name.toStdString());
    }
}

void TRecordingServices::Answer(const QString& method, TAnswer answer) {
    // A second answer for the same method replaces the first.
    FAnswers[method] = std::move(answer);
}

void TRecordingServices::ListenTo(const QString& interface, const QString& member) {
    // Empty service and path match signals from every sender and object.
    FBus.connect(QString(), QString(), interface, member, this, SLOT(Heard(QDBusMessage)));
}

std::vector<QDBusMessage> TRecordingServices::Calls(const QString& method) const {
    std::vector<QDBusMessage> calls;
    for (const QDBusMessage& call : FCalls) {
        if (MethodOf(call) == method) {
            calls.push_back(call);
        }
    }
    return calls;
}

QString TRecordingServices::introspect(const QString&) const {
    return {};
}

bool TRecordingServices::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    // Recorded before answering, so calls without an answer are kept too.
    FCalls.push_back(message);
    const auto answer = FAnswers.find(MethodOf(message));
    if (answer == FAnswers.end()) {
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, MethodOf(message)));
    } else {
        connection.send(message.createReply(answer->second(message)));
    }
    // Returning true claims every message, answered or not.
    return true;
}

void TRecordingServices::Heard(const QDBusMessage& message) {
    FSignals.push_back(message);
}

} // namespace quillora::test
