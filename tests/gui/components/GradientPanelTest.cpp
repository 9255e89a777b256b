/*
 * Checks how a gradient panel draws and whether it drags its window. One test grabs the panel's
 * pixels. The other sends a press, a move and a release through SendMouse and compares the
 * window's position for both settings of SetDragsWindow.
 */
#include "QtPrinters.h"
#include "gui/components/uGradientPanel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quillora {
namespace {

// Grabbing draws the unshown widget offscreen. Each channel of the bottom row 99 is expected
// within 2 of 192, and equal channels make it a neutral grey, not a tint.
TEST(GradientPanelTest, ShadesFromWhiteAtTheTopToSilverAtTheBottom) {
    TGradientPanel panel;
    panel.resize(50, 100);
    const QImage image = panel.grab().toImage();
    EXPECT_EQ(image.pixelColor(25, 0), QColor(Qt::white));
    const QColor bottom = image.pixelColor(25, 99);
    EXPECT_NEAR(bottom.red(), 192, 2);
    EXPECT_EQ(bottom.red(), bottom.green());
    EXPECT_EQ(bottom.green(), bottom.blue());
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
    // Only a press or release names a changing button. A move reports NoButton as its own button,
    // while buttons holds what is still held down, as Qt's mouse events expect.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // The global position is derived from the widget, so a panel that drags by screen coordinates
    // sees a local point and a global point that agree.
    QMouseEvent event(type, QPointF(local), widget->mapToGlobal(QPointF(local)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

class GradientPanelDragTest : public testing::TestWithParam<bool> {};

TEST_P(GradientPanelDragTest, DraggingMovesTheWindowOnlyWhenThePanelDragsIt) {
    const bool dragsWindow = GetParam();
    QWidget window;
    auto* panel = new TGradientPanel;
    panel->SetDragsWindow(dragsWindow);
    (new QVBoxLayout(&window))->addWidget(panel);
    window.setGeometry(100, 100, 200, 120);
    window.show();
    const QPoint start = window.pos();

    SendMouse(panel, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
    // The pointer moves with the window under it, so the panel sees it further on the screen only.
    SendMouse(panel, QEvent::MouseMove, QPoint(40, 30), Qt::LeftButton);
    SendMouse(panel, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::NoButton);

    // The pointer moves from (10,10) to (40,30), which is 30 right and 20 down, so a dragging
    // panel must shift the window by exactly that offset.
    EXPECT_EQ(window.pos(), dragsWindow ? start + QPoint(30, 20) : start);
}

INSTANTIATE_TEST_SUITE_P(OnAndOff, GradientPanelDragTest, testing::Bool());

} // namespace
} // namespace quillora
