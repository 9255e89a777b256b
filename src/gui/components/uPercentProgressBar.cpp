/*
 * Draws a bar filled in proportion to a position between a minimum and a maximum, with the
 * whole-number percentage centred on it. All three setters pass through SetFigures, which pulls
 * the position into range, repaints only on a real change and reports the new value to screen
 * readers.
 */
#include "gui/components/uPercentProgressBar.h"

#include "gui/components/uAccessibility.h"

#include <QAccessible>
#include <QPainter>
#include <algorithm>
#include <cstdint>

namespace quillora {
namespace {

const QColor kBackground{192, 191, 191};
const QColor kBorder{Qt::white};
const QColor kTextColor{Qt::black};

} // namespace

TPercentProgressBar::TPercentProgressBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // It paints every pixel of itself, so what lies behind it need not be painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    InstallAccessibleInterfaces();
}

void TPercentProgressBar::SetMinimum(int minimum) {
    // Raising the minimum past the maximum lifts the maximum too: with 0 to 10, SetMinimum(20)
    // gives 20 to 20 and moves the position to 20.
    SetFigures(minimum, std::max(FMaximum, minimum), FPosition);
}

void TPercentProgressBar::SetMaximum(int maximum) {
    SetFigures(std::min(FMinimum, maximum), maximum, FPosition);
}

void TPercentProgressBar::SetPosition(int position) {
    SetFigures(FMinimum, FMaximum, position);
}

void TPercentProgressBar::SetBarColor(const QColor& color) {
    FBarColor = color;
    update();
}

void TPercentProgressBar::SetFigures(int minimum, int maximum, int position) {
    // A position outside the range is pulled to the nearer end.
    position = std::clamp(position, minimum, maximum);
    if (minimum == FMinimum && maximum == FMaximum && position == FPosition) {
        return;
    }
    FMinimum = minimum;
    FMaximum = maximum;
    FPosition = position;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, FPosition);
        QAccessible::updateAccessibility(&changed);
    }
}

int TPercentProgressBar::Percent() const {
    // The span is taken in 64 bits so that extreme minimum and maximum do not overflow; equal ends
    // give 0 %, and the percent truncates, so 199 of 0 to 200 shows 99 %.
    const std::int64_t span = std::int64_t{FMaximum} - FMinimum;
    if (span == 0) {
        return 0;
    }
    return static_cast<int>((std::int64_t{FPosition} - FMinimum) * 100 / span);
}

QString TPercentProgressBar::Text() const {
    return QString::number(Percent()) + " %";
}

QSize TPercentProgressBar::sizeHint() const {
    return {150, fontMetrics().height() + 6};
}

void TPercentProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBorder);
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    painter.fillRect(inside, kBackground);
    const std::int64_t span = std::int64_t{FMaximum} - FMinimum;
    if (span > 0) {
        // The filled width scales the same way: position 50 of 0 to 200 on a 100-pixel inside
        // fills 25 pixels; an empty span draws no bar.
        const int filled = static_cast<int>((std::int64_t{FPosition} - FMinimum) * inside.width() / span);
        painter.fillRect(QRect(inside.topLeft(), QSize(filled, inside.height())), FBarColor);
    }
    painter.setPen(kTextColor);
    painter.drawText(inside, Qt::AlignCenter, Text());
}

} // namespace quillora
