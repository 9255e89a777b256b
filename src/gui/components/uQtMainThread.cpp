/*
 * Runs posted tasks on the application object's thread by queueing each one as a call on a
 * receiver object that lives there.
 */
#include "gui/components/uQtMainThread.h"

#include <QCoreApplication>
#include <QThread>

namespace quillora {

TQtMainThread::TQtMainThread() {
    FReceiver.moveToThread(QCoreApplication::instance()->thread());
}

void TQtMainThread::Post(std::function<void()> task) {
    QMetaObject::invokeMethod(&FReceiver, std::move(task), Qt::QueuedConnection);
}

} // namespace quillora
