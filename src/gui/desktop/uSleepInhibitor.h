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
    explicit TSleepInhibitor(TDesktopBuses buses);
    ~TSleepInhibitor();
    TSleepInhibitor(const TSleepInhibitor&) = delete;
    TSleepInhibitor& operator=(const TSleepInhibitor&) = delete;

    // `reason` is what the desktop shows as the cause of the hold.
    void Hold(const QString& reason);
    // Lets go at once, or as soon as the hold asked for is granted.
    void Release();

    struct THold;

private:
    TDesktopBuses FBuses;
    std::shared_ptr<THold> FHold;
};

} // namespace quillora
