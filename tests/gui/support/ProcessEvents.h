#pragma once

#include <QApplication>
#include <QThread>
#include <functional>

namespace quillora::test {

// Runs the event loop until `done` holds; false when it did not within a minute.
inline bool ProcessEventsUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 60000 && !done(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

} // namespace quillora::test
