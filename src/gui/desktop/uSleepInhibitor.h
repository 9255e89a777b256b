#pragma once

#include "gui/desktop/uDesktopBus.h"

#include <QString>
#include <memory>

namespace quillora {

// Keeps the computer from sleeping while held: through the desktop portal (org.freedesktop.portal.Inhibit)
// on the session bus, or, where no portal answers, through logind on the system bus. Nothing waits for
// either; where neither answers, the computer sleeps as it would have.
class TSleepInhibitor {
public:
    TSleepInhibitor(TDesktopBuses buses, QString reason);
    ~TSleepInhibitor();
    TSleepInhibitor(const TSleepInhibitor&) = delete;
    TSleepInhibitor& operator=(const TSleepInhibitor&) = delete;

    void Hold();
    // Lets go at once, or as soon as the hold asked for is granted.
    void Release();

    struct THold;

private:
    TDesktopBuses FBuses;
    QString FReason;
    std::shared_ptr<THold> FHold;
};

} // namespace quillora
