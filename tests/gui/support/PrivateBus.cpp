#include "PrivateBus.h"

#include <chrono>
#include <stdexcept>

namespace quillora::test {

namespace {

// A session bus that anyone on it may own names on and call, with no service folders to start from.
std::string BusConfig(const std::filesystem::path& socket) {
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" +
           socket.string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

} // namespace

TPrivateBus::TPrivateBus() {
    const auto config = FFolder.Write("bus.conf", BusConfig(FFolder.Path() / "bus"));
    FDaemon = std::make_unique<TChildProcess>(
        QUILLORA_DBUS_DAEMON,
        std::vector<std::string>{"--config-file=" + config.string(), "--nofork", "--print-address=1"});
    FAddress = QString::fromStdString(FDaemon->ReadLine(std::chrono::seconds(10)));
}

TPrivateBus::~TPrivateBus() {
    for (const QString& name : FConnections) {
        QDBusConnection::disconnectFromBus(name);
    }
}

QDBusConnection TPrivateBus::Connect(const QString& name) {
    // Connection names are the process's, so each bus makes its own.
    const QString unique = name + "@" + FAddress;
    QDBusConnection connection = QDBusConnection::connectToBus(FAddress, unique);
    if (!connection.isConnected()) {
        throw std::runtime_error("cannot connect to the test's bus: " +
                                 connection.lastError().message().toStdString());
    }
    FConnections.push_back(unique);
    return connection;
}

} // namespace quillora::test
