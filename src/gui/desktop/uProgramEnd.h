#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>

namespace quillora {

class TEndSignals;

// What ends the desktop program from outside its window. An end signal (shutdown, a closed terminal,
// kill) calls `end`, which ends the program as closing the window does, without questions; the desktop
// session about to end (logout, shutdown: the session manager's commit) calls `keep`, which saves what
// closing saves at once, since the session may end the program without a further word.
class TProgramEnd : public QObject {
    Q_OBJECT
public:
    TProgramEnd(TEndSignals& endSignals, std::function<void()> end, std::function<void()> keep,
                QObject* parent = nullptr);

private:
    void SignalsCame();

    TEndSignals& FSignals;
    std::function<void()> FEnd;
    std::function<void()> FKeep;
    QSocketNotifier FNotifier;
};

} // namespace quillora
