/*
 * Implements the clipboard and browser services with Qt, and brings a window to the front.
 */
#include "gui/components/uDesktopServices.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#include <QWidget>

namespace quillora {

void TQtDesktopServices::CopyToClipboard(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void TQtDesktopServices::OpenWebAddress(const std::string& url) {
    // TolerantMode lets Qt correct common slips in the address, such as unescaped spaces.
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::TolerantMode));
}

void BringToFront(QWidget& window) {
    if (window.isMinimized()) {
        window.showNormal();
    } else {
        window.show();
    }
    window.raise();
    window.activateWindow();
}

} // namespace quillora
