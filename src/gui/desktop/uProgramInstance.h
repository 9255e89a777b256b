#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

namespace quillora {

// One desktop program per user. The first program owns the program's name on the session bus and
// takes the files of every later start; a later start hands its files over and ends. Only the user's
// own session bus carries the calls, so nobody else can hand files over.
class TProgramInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.ostrandel.quillora.Program")
public:
    explicit TProgramInstance(QDBusConnection bus);

    // Serves the program's object and owns the name; false when another program owns it. True also
    // without a session bus: the program then just runs.
    bool Claim();
    // Hands the files (absolute paths) to the program that owns the name; false when it did not take
    // them.
    bool HandOver(const QStringList& files);

public slots:
    // Called by a later start. Only absolute paths of existing regular files are taken; the rest is
    // ignored, with a line in the debug log.
    Q_SCRIPTABLE void Open(const QStringList& files);

signals:
    // A later start's files, for the window to bring itself to the front and add them.
    void FilesHandedOver(const QStringList& files);

private:
    QDBusConnection FBus;
};

} // namespace quillora
