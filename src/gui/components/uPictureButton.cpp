/*
 * Draws an action's picture as a square tool button in one of three looks. The disabled look wins
 * over everything; otherwise the hover look shows while the pointer is over the button. enterEvent
 * and leaveEvent keep the hover flag and repaint. paintEvent draws the whole button itself from
 * CurrentPicture, the palette's highlight colour and the focus and pressed state, without calling
 * the base class's painting.
 */
#include "gui/components/uPictureButton.h"

#include <QAction>
#include <QPainter>
#include <QPainterPath>

namespace quillora {
namespace {

constexpr int kPictureSize = 32;
constexpr int kPadding = 5;
constexpr qreal kCornerRadius = 5;

} // namespace

TPictureButton::TPictureButton(QAction* action, QWidget* parent) : QToolButton(parent) {
    setDefaultAction(action);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // With a picture of 32 and padding of 5 on each side, sizeHint gives 42 by 42.
    setIconSize(QSize(kPictureSize, kPictureSize));
    // Reached by Tab only, so a mouse click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
}

TPictureButton::TPicture TPictureButton::CurrentPicture() const {
    // Checked first, so a disabled button under the pointer still shows the disabled look.
    if (!isEnabled()) {
        return TPicture::Disabled;
    }
    return FHovered ? TPicture::Hover : TPicture::Normal;
}

QSize TPictureButton::sizeHint() const {
    return iconSize() + QSize(2 * kPadding, 2 * kPadding);
}

void TPictureButton::enterEvent(QEnterEvent* event) {
    FHovered = true;
    update();
    QToolButton::enterEvent(event);
}

void TPictureButton::leaveEvent(QEvent* event) {
    FHovered = false;
    update();
    QToolButton::leaveEvent(event);
}

void TPictureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    const TPicture picture = CurrentPicture();

    if (picture == TPicture::Hover) {
        QColor highlight = palette().color(QPalette::Highlight);
        // A stronger fill while pressed (alpha 90) than when only hovered (40).
        highlight.setAlpha(isDown() ? 90 : 40);
        painter.setPen(Qt::NoPen);
        painter.setBrush(highlight);
        painter.drawRoundedRect(frame, kCornerRadius, kCornerRadius);
    }

    const QIcon::Mode mode = picture == TPicture::Disabled ? QIcon::Disabled
                             : picture == TPicture::Hover  ? QIcon::Active
                                                           : QIcon::Normal;
    QRect pictureRect(QPoint(), iconSize());
    pictureRect.moveCenter(rect().center());
    // A pressed picture sinks by one pixel.
    if (isDown()) {
        pictureRect.translate(0, 1);
    }
    icon().paint(&painter, pictureRect, Qt::AlignCenter, mode);

    if (hasFocus()) {
        QPen pen(palette().color(QPalette::Highlight), 1.5, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Inset by a further half pixel so the 1.5-wide dotted pen stays inside the widget.
        painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    }
}

} // namespace quillora
