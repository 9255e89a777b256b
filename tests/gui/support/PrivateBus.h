#pragma once

#include "ChildProcess.h"
#include "TestEnvironment.h"
#include "gui/desktop/uDesktopBus.h"

#include <QDBusConnection>
#include <QStringList>
#include <memory>

namespace quillora::test {

// A D-Bus daemon of the test's own on a socket in a temporary folder, which starts no services of its
// own: only what the test serves answers on it. Stopped with the object.
class TPrivateBus {
public:
    TPrivateBus();
    ~TPrivateBus();
    TPrivateBus(const TPrivateBus&) = delete;
    TPrivateBus& operator=(const TPrivateBus&) = delete;

    const QString& Address() const { return FAddress; }
    // A connection of this process to the bus, another one for each name.
    QDBusConnection Connect(const QString& name);
    // The desktop program's buses, the session and the system bus both being this one.
    TDesktopBuses Buses() { return {Connect("session"), Connect("system")}; }

private:
    TTempFolder FFolder;
    std::unique_ptr<TChildProcess> FDaemon;
    QString FAddress;
    QStringList FConnections;
};

} // namespace quillora::test
