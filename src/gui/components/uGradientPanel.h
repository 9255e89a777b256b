#pragma once

#include <QWidget>

namespace quillora {

// A panel shaded from white at the top to silver at the bottom. When it drags its window, pressing
// the left mouse button on it and moving moves the whole window.
class TGradientPanel : public QWidget {
    Q_OBJECT
public:
    explicit TGradientPanel(QWidget* parent = nullptr);

    bool DragsWindow() const { return FDragsWindow; }
    void SetDragsWindow(bool on) { FDragsWindow = on; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool FDragsWindow = false;
    bool FDragging = false;
    // Where the drag began: the pointer on the screen and the window's position.
    QPointF FDragStart;
    QPoint FWindowStart;
};

} // namespace quillora
