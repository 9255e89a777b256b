/*
 * Shows the queue as a flat, multi-select list whose rows are taller than their cells. The
 * delegate adds the preview line's height to every row, and drawRow paints the cells in the upper
 * part and the URL, status picture and grid lines in the strip below. The geometry helpers
 * PreviewRect, IsOnPreviewURL and StatusIconRect are shared by painting and by the mouse handlers,
 * so hints, pointer shape and clicks land where things were drawn. Drags pass through LocalFilesOf
 * and are taken only while FTakesFiles is set; a drop emits FilesDropped. Each resize refits the
 * shown columns to the width.
 */
#include "gui/queue/uQueueView.h"

#include "application/uItemState.h"
#include "gui/components/uIcons.h"
#include "gui/queue/uQueueModel.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QUrl>
#include <algorithm>
#include <vector>

namespace quillora {

namespace {

constexpr int kPreviewRightIndent = 20;
constexpr int kStatusIconSize = 14;
const QColor kGridColour(208, 208, 208);
const QColor kLinkColour(0, 0, 192);

// Makes every row as tall as its cells plus the preview line under them.
class TRowDelegate : public QStyledItemDelegate {
public:
    explicit TRowDelegate(TQueueView* view) : QStyledItemDelegate(view), FView(view) {}
    // The height is the larger of the base height and the icon size plus 2 (16), plus the preview
    // height. For example, a base of 18 and a preview of 20 give 38.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), kStatusIconSize + 2) + FView->PreviewHeight());
        return size;
    }

private:
    TQueueView* FView;
};

TRowKind KindOf(const QModelIndex& index) {
    return static_cast<TRowKind>(index.data(TQueueModel::RowKindRole).toInt());
}

} // namespace

// Keeps only URLs naming an existing regular file, in their order; folders, missing files and web
// addresses are dropped.
QStringList LocalFilesOf(const QList<QUrl>& urls) {
    QStringList files;
    for (const QUrl& url : urls) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) {
            files.push_back(url.toLocalFile());
        }
    }
    return files;
}

TQueueView::TQueueView(QWidget* parent) : QTreeView(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Uniform heights hold because the delegate adds the same preview height to every row.
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setItemDelegate(new TRowDelegate(this));
    setMouseTracking(true);
    setAcceptDrops(true);
    // The list takes drops only; rows cannot be dragged or reordered, and no indicator is shown
    // because files are appended, not placed.
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);
    header()->setStretchLastSection(true);
    // Movable sections separate visual order from logical columns, which is why PreviewRect asks
    // for the leftmost visual column.
    header()->setSectionsMovable(true);
}

void TQueueView::SetTexts(const QString& emptyListHint, const QString& followURL,
                          const QString& clickToSeeError, const QString& clickToEdit) {
    FEmptyListHint = emptyListHint;
    FFollowURLHint = followURL;
    FClickToSeeErrorHint = clickToSeeError;
    FClickToEditHint = clickToEdit;
    // Repaints at once, so a new empty-list hint shows without waiting for another event.
    viewport()->update();
}

int TQueueView::PreviewHeight() const {
    // The font height plus 4 pixels of padding; a 16-pixel font gives a 20-pixel line.
    return fontMetrics().height() + 4;
}

QRect TQueueView::PreviewRect(const QModelIndex& index) const {
    // An invalid rect means the row is not visible. The strip then spans the whole viewport width
    // from x 0, not a single cell.
    const QRect row = visualRect(index.siblingAtColumn(header()->logicalIndexAt(0)));
    if (!row.isValid()) {
        return {};
    }
    return {0, row.bottom() - PreviewHeight() + 1, viewport()->width(), PreviewHeight()};
}

QString TQueueView::PreviewURL(const QModelIndex& index) const {
    return index.siblingAtColumn(TreeListColURL).data(Qt::DisplayRole).toString();
}

bool TQueueView::IsOnPreviewURL(const QModelIndex& index, const QPoint& point) const {
    const QString url = PreviewURL(index);
    const QRect preview = PreviewRect(index);
    // The hit area starts at x 0 and ends 5 pixels past text that begins at half the indentation,
    // matching drawRow. With indentation 20 and text 200 pixels wide, x may be up to 215.
    return !url.isEmpty() && preview.contains(point) &&
           point.x() <= indentation() / 2 + fontMetrics().horizontalAdvance(url) + 5;
}

QRect TQueueView::StatusIconRect(const QModelIndex& index) const {
    const TRowKind kind = KindOf(index);
    if (header()->isSectionHidden(TreeListColStatus) ||
        (kind != TRowKind::Failed && kind != TRowKind::EditFirst)) {
        return {};
    }
    const QRect cell = visualRect(index.siblingAtColumn(TreeListColStatus));
    // The right edge comes from the header section, inset 2 pixels. A section at 300 that is 120
    // wide puts the icon at x 404 to 417.
    const int right =
        header()->sectionViewportPosition(TreeListColStatus) + header()->sectionSize(TreeListColStatus);
    return {right - kStatusIconSize - 2, cell.top() + 1, kStatusIconSize, kStatusIconSize};
}

void TQueueView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    FitColumnsToWidth();
}

// Columns sized to their contents keep their width and are taken off the viewport; the others
// scale by their share of the rest. With viewport 1000, fixed 100, and columns 300 and 150, the
// first becomes 300×900/450 = 600 and the last takes the remaining 300, so rounding leaves no gap.
void TQueueView::FitColumnsToWidth() {
    QHeaderView* columns = header();
    std::vector<int> shown;
    int total = 0;
    int fixed = 0; // columns as wide as their texts
    for (int section = 0; section < columns->count(); ++section) {
        if (columns->isSectionHidden(section)) {
            continue;
        }
        if (columns->sectionResizeMode(section) == QHeaderView::ResizeToContents) {
            fixed += columns->sectionSize(section);
        } else {
            shown.push_back(section);
            total += columns->sectionSize(section);
        }
    }
    const int width = viewport()->width() - fixed;
    // Nothing is done when there is nothing to scale, no room, or the columns already fit.
    if (shown.empty() || total <= 0 || width <= 0 || total == width) {
        return;
    }
    int left = width;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const int size =
            i + 1 == shown.size()
                ? left
                : static_cast<int>(static_cast<long long>(columns->sectionSize(shown[i])) * width / total);
        columns->resizeSection(shown[i], std::max(size, columns->minimumSectionSize()));
        left -= size;
    }
}

void TQueueView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    // The hint is drawn over the base painting, centred, in the disabled text colour, and only
    // while the model has no rows.
    if (model() && model()->rowCount() == 0 && !FEmptyListHint.isEmpty()) {
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        painter.drawText(viewport()->rect(), Qt::AlignCenter, FEmptyListHint);
    }
}

void TQueueView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    const int previewHeight = PreviewHeight();
    QStyleOptionViewItem cells = option;
    // option.rect covers the delegate's full height; shortening it leaves the bottom strip for the
    // preview line.
    cells.rect.setHeight(option.rect.height() - previewHeight);
    QTreeView::drawRow(painter, cells, index);

    const QRect preview(option.rect.left(), cells.rect.bottom() + 1, viewport()->width(), previewHeight);
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    painter->save();
    // The strip takes the row's own alternating background, so cells and preview read as one row.
    painter->fillRect(preview, index.data(Qt::BackgroundRole).value<QBrush>());
    if (selected) {
        // Drawn as the style draws a selected cell, so that row and preview line look one.
        QStyleOptionViewItem selection = option;
        selection.rect = preview;
        selection.state |= QStyle::State_Selected;
        style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &selection, painter, this);
    }
    const QString url = PreviewURL(index);
    if (!url.isEmpty()) {
        // The left inset of half the indentation must match the hit test in IsOnPreviewURL.
        const QRect textArea = preview.adjusted(indentation() / 2, 0, -kPreviewRightIndent, 0);
        painter->setPen(selected ? palette().color(QPalette::HighlightedText) : kLinkColour);
        painter->drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                          fontMetrics().elidedText(url, Qt::ElideRight, textArea.width()));
    }
    if (const QRect icon = StatusIconRect(index); !icon.isEmpty()) {
        const QIcon picture =
            StatusIcon(KindOf(index) == TRowKind::Failed ? TStatusIcon::Error : TStatusIcon::EditFirst);
        picture.paint(painter, icon);
    }
    // Grid lines in both directions: between the columns of the cells, and under every row.
    painter->setPen(kGridColour);
    for (int section = 0; section < header()->count(); ++section) {
        if (!header()->isSectionHidden(section)) {
            // Vertical lines sit on each shown section's last pixel and span only the cells; the
            // preview strip gets just the line under it.
            const int right = header()->sectionViewportPosition(section) + header()->sectionSize(section) - 1;
            painter->drawLine(right, cells.rect.top(), right, cells.rect.bottom());
        }
    }
    painter->drawLine(preview.left(), preview.bottom(), preview.right(), preview.bottom());
    // Save and restore keep this row's pen from reaching later rows.
    painter->restore();
}

void TQueueView::mouseMoveEvent(QMouseEvent* event) {
    // Events arrive without a pressed button because mouse tracking is on.
    QTreeView::mouseMoveEvent(event);
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    // While the status column is hidden, neither the URL nor the picture reacts. The URL takes
    // precedence over the picture.
    const bool reacts = index.isValid() && !header()->isSectionHidden(TreeListColStatus);
    const bool onURL = reacts && IsOnPreviewURL(index, point);
    const bool onIcon = reacts && !onURL && StatusIconRect(index).contains(point);
    const QString hint = onURL ? FFollowURLHint
                         : onIcon
                             ? (KindOf(index) == TRowKind::Failed ? FClickToSeeErrorHint : FClickToEditHint)
                             : QString();
    viewport()->setCursor(onURL || onIcon ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!hint.isEmpty()) {
        QToolTip::showText(event->globalPosition().toPoint(), hint, viewport());
    } else {
        QToolTip::hideText();
    }
}

void TQueueView::mouseReleaseEvent(QMouseEvent* event) {
    // Selection is handled first. A click on the URL is consumed: only Ctrl plus left button
    // emits, and other clicks there do nothing more.
    QTreeView::mouseReleaseEvent(event);
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || header()->isSectionHidden(TreeListColStatus)) {
        return;
    }
    if (IsOnPreviewURL(index, point)) {
        if (event->button() == Qt::LeftButton && event->modifiers() == Qt::ControlModifier) {
            emit PreviewURLClicked(index);
        }
        return;
    }
    if (StatusIconRect(index).contains(point)) {
        // The row becomes current before the signal, so handlers that act on the current row see
        // the clicked one.
        setCurrentIndex(index);
        emit StatusIconClicked(index);
    }
}

void TQueueView::dragEnterEvent(QDragEnterEvent* event) {
    // Entering and moving both check, so the pointer shows a refusal before the drop.
    if (FTakesFiles && !LocalFilesOf(event->mimeData()->urls()).isEmpty()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TQueueView::dragMoveEvent(QDragMoveEvent* event) {
    if (FTakesFiles && !LocalFilesOf(event->mimeData()->urls()).isEmpty()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TQueueView::dropEvent(QDropEvent* event) {
    // The files are filtered again at the drop, and nothing is accepted or emitted when none
    // remain.
    const QStringList files = FTakesFiles ? LocalFilesOf(event->mimeData()->urls()) : QStringList();
    if (!files.isEmpty()) {
        event->acceptProposedAction();
        emit FilesDropped(files);
    }
}

} // namespace quillora
