#include "gui/components/uFitTexts.h"

#include "gui/components/uFormPanelView.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <set>
#include <vector>

namespace quillora {

namespace {

// Room left between a text and the control after it.
constexpr int kGap = 4;
// How near a container's right edge a control must end to be anchored to it.
constexpr int kAnchorDistance = 12;

// Hidden on purpose; a widget whose window has not been shown yet is hidden too, but not on purpose.
bool HiddenOnPurpose(const QWidget& widget) {
    return widget.isHidden() && widget.testAttribute(Qt::WA_WState_ExplicitShowHide);
}

bool PlacedByHand(const QWidget& widget) {
    const QWidget* parent = widget.parentWidget();
    return parent && !parent->layout() && !widget.isWindow() && !HiddenOnPurpose(widget);
}

// The width a label's or button's text needs; 0 for any other widget and for a text that wraps.
int NeededWidth(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        const bool showsText = !label->text().isEmpty() && label->pixmap().isNull();
        return showsText && !label->wordWrap() ? label->sizeHint().width() : 0;
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
        // The text inside the frame and margin; the style's minimum width of a button is no need.
        if (button->text().isEmpty()) {
            return 0;
        }
        const QStyle* style = button->style();
        return button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width() +
               style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
               2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        return button->text().isEmpty() ? 0 : button->sizeHint().width();
    }
    return 0;
}

// Side by side: they share at least half the height of the lower one.
bool SameLine(const QRect& a, const QRect& b) {
    const int shared = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
    return 2 * shared >= std::min(a.height(), b.height());
}

std::vector<QWidget*> ChildrenPlacedByHand(const QWidget& parent) {
    std::vector<QWidget*> children;
    for (QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (PlacedByHand(*child)) {
            children.push_back(child);
        }
    }
    return children;
}

void Widen(QWidget& widget, int extra) {
    if (auto* dialog = qobject_cast<QDialog*>(&widget);
        dialog && dialog->minimumSize() == dialog->maximumSize()) {
        dialog->setFixedSize(dialog->width() + extra, dialog->height());
    } else {
        widget.resize(widget.width() + extra, widget.height());
    }
}

// The siblings that move when `text` pushes `first` aside: those after the text on its line, the
// controls lined up with one of them (a column of fields) and those after these on their lines.
std::set<QWidget*> Moving(const QWidget& text, const QRect& before, const std::vector<QWidget*>& siblings,
                          const std::vector<QWidget*>& first) {
    std::set<int> columns;
    for (const QWidget* pushed : first) {
        columns.insert(pushed->x());
    }
    std::set<QWidget*> moving(first.begin(), first.end());
    for (QWidget* lined : siblings) {
        if (lined == &text || !columns.contains(lined->x())) {
            continue;
        }
        moving.insert(lined);
        for (QWidget* sibling : siblings) {
            if (sibling != &text && sibling->x() > lined->x() &&
                SameLine(sibling->geometry(), lined->geometry()) && !SameLine(sibling->geometry(), before)) {
                moving.insert(sibling);
            }
        }
    }
    return moving;
}

// Gives `text` the width of its text; what comes after it on its line moves right as far as the
// text reaches into it, and the column of fields it belongs to with it.
void FitText(QWidget& text, const std::vector<QWidget*>& siblings) {
    const int needed = NeededWidth(text);
    if (needed == 0) {
        return;
    }
    const QRect before = text.geometry();
    if (needed > before.width()) {
        text.resize(needed, text.height());
    }
    std::vector<QWidget*> after;
    int push = 0;
    for (QWidget* sibling : siblings) {
        if (sibling != &text && sibling->x() > before.left() && SameLine(sibling->geometry(), before)) {
            after.push_back(sibling);
            push = std::max(push, before.left() + needed + kGap - sibling->x());
        }
    }
    if (push <= 0) {
        return;
    }
    for (QWidget* sibling : Moving(text, before, siblings, after)) {
        sibling->move(sibling->x() + push, sibling->y());
    }
}

// Widens `container` for children that reach past its right edge, and for children that have grown or
// moved, so that they keep their designed distance from that edge (up to kGap); the children that
// were anchored to the edge go along.
void WidenFor(QWidget& container, const std::vector<QWidget*>& children, const std::vector<QRect>& designed) {
    const int designedWidth = container.width();
    int extra = 0;
    for (std::size_t index = 0; index < children.size(); ++index) {
        const QRect place = children[index]->geometry();
        const int margin = std::max(0, designedWidth - designed[index].right() - 1);
        const int keep = place != designed[index] ? std::min(margin, kGap) : 0;
        extra = std::max(extra, place.right() + 1 + keep - designedWidth);
    }
    if (extra <= 0) {
        return;
    }
    Widen(container, extra);
    for (std::size_t index = 0; index < children.size(); ++index) {
        QWidget* child = children[index];
        const QRect& place = designed[index];
        const bool anchored = place.right() + 1 >= designedWidth - kAnchorDistance;
        if (!anchored || child->geometry() != place) {
            continue; // free, or already moved or grown for a text
        }
        if (place.left() < designedWidth / 2) {
            child->resize(child->width() + extra, child->height());
        } else {
            child->move(child->x() + extra, child->y());
        }
    }
}

// The texts inside `container`'s parts first, so that each container knows how wide its parts have
// become before it widens for them. A form panel places its own parts.
void FitTextsIn(QWidget& container) {
    const std::vector<QWidget*> children = ChildrenPlacedByHand(container);
    std::vector<QRect> designed;
    for (QWidget* child : children) {
        designed.push_back(child->geometry());
        if (!qobject_cast<TFormPanelView*>(child)) {
            FitTextsIn(*child);
        }
    }
    std::vector<QWidget*> byPlace = children;
    std::sort(byPlace.begin(), byPlace.end(),
              [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    for (QWidget* child : byPlace) {
        FitText(*child, children);
    }
    WidenFor(container, children, designed);
}

} // namespace

void FitTexts(QWidget& window) {
    FitTextsIn(window);
}

} // namespace quillora
