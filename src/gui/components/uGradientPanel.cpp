/*
 * Fills itself with a top-to-bottom gradient and, when enabled, moves its window on a left-button
 * drag: the press starts a system move or a manual one, which the move and release events carry on
 * and end.
 */
#include "gui/components/uGradientPanel.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace quillora {

TGradientPanel::TGradientPanel(QWidget* parent) : QWidget(parent) {}

void TGradientPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, QColor(192, 192, 192));
    painter.fillRect(rect(), gradient);
}

void TGradientPanel::mousePressEvent(QMouseEvent* event) {
    if (!FDragsWindow || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The window manager moves the window where it can (it must, under Wayland); otherwise we do.
    QWindow* handle = window()->windowHandle();
    // startSystemMove returns false where the platform cannot move the window; only then does the
    // panel track the drag itself.
    if (handle != nullptr && handle->startSystemMove()) {
        return;
    }
    FDragging = true;
    FDragStart = event->globalPosition();
    FWindowStart = window()->pos();
}

void TGradientPanel::mouseMoveEvent(QMouseEvent* event) {
    if (!FDragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The window keeps its offset from the pointer: pressed at (100, 50) with the window at (200,
    // 200), a pointer at (130, 60) puts the window at (230, 210).
    window()->move(FWindowStart + (event->globalPosition() - FDragStart).toPoint());
}

void TGradientPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (!FDragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    FDragging = false;
}

} // namespace quillora
