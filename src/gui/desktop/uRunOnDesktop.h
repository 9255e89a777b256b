#pragma once

#include "gui/desktop/uDesktopBus.h"
#include "gui/desktop/uDesktopNotifier.h"
#include "gui/desktop/uLauncherProgress.h"
#include "gui/desktop/uSleepInhibitor.h"

class QWidget;

namespace quillora {

struct TProgressBar;
struct TRunTally;

// What the desktop shows and keeps of a window's upload run: the computer kept awake until the end,
// the total progress on the taskbar entry, and a note at the end when the window is not the active one.
class TRunOnDesktop {
public:
    TRunOnDesktop(QWidget& window, const TDesktopBuses& buses);

    void Started();
    void Progressed(const TProgressBar& total);
    void Ended(const TRunTally& tally);

private:
    QWidget& FWindow;
    TSleepInhibitor FSleep;
    TLauncherProgress FLauncher;
    TDesktopNotifier FNotifier;
};

} // namespace quillora
