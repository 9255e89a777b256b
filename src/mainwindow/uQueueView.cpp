/*
 * Draws the queue as a flat list in which every row is its cells plus a preview line under them
 * that shows the row's URL. The row delegate adds PreviewHeight to each row's height. drawRow
 * paints the cells into the upper part, and the preview line, selection and grid lines into the
 * lower part. PreviewRect gives the same lower strip for a row. Resizing the view rescales the
 * stretchable shown columns so they fill the width that columns sized to their contents leave
 * over.
 */
#include "mainwindow/uQueueView.h"

#include "mainwindow/uQueueModel.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <vector>

namespace quillora {

namespace {

constexpr int kPreviewRightIndent = 20;
const QColor kGridColour(208, 208, 208);
const QColor kLinkColour(0, 0, 192);

// Makes every row as tall as its cells plus the preview line under them.
class TRowDelegate : public QStyledItemDelegate {
public:
    // Parented to the view, which deletes it; FView supplies the preview height, which follows the
    // view's font.
    explicit TRowDelegate(TQueueView* view) : QStyledItemDelegate(view), FView(view) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(size.height() + FView->PreviewHeight());
        return size;
    }

private:
    TQueueView* FView;
};

} // namespace

TQueueView::TQueueView(QWidget* parent) : QTreeView(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Every row has the same extra preview strip, so one row's height stands for all.
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setItemDelegate(new TRowDelegate(this));
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(true);
}

int TQueueView::PreviewHeight() const {
    return fontMetrics().height() + 4;
}

QRect TQueueView::PreviewRect(const QModelIndex& index) const {
    // The cell under the viewport's left edge stands for the row, whichever column has been moved
    // there; an index with no visible cell gives an invalid rectangle.
    const QRect row = visualRect(index.siblingAtColumn(header()->logicalIndexAt(0)));
    if (!row.isValid()) {
        return {};
    }
    // The strip is the bottom PreviewHeight pixels of the row, across the whole viewport, matching
    // what drawRow paints.
    return {0, row.bottom() - PreviewHeight() + 1, viewport()->width(), PreviewHeight()};
}

void TQueueView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    // Runs after the base class has taken the new size, so the viewport width read here is the new
    // one.
    FitColumnsToWidth();
}

void TQueueView::FitColumnsToWidth() {
    QHeaderView* columns = header();
    std::vector<int> shown;
    int total = 0;
    int fixed = 0; // columns as wide as their texts
    for (int section = 0; section < columns->count(); ++section) {
        if (columns->isSectionHidden(section)) {
            continue;
        }
        // Content-sized columns keep their width and only reduce the space the other columns
        // share.
        if (columns->sectionResizeMode(section) == QHeaderView::ResizeToContents) {
            fixed += columns->sectionSize(section);
        } else {
            shown.push_back(section);
            total += columns->sectionSize(section);
        }
    }
    const int width = viewport()->width() - fixed;
    // Nothing to share, nothing to scale from, no room left, or the columns already fill the width
    // exactly.
    if (shown.empty() || total <= 0 || width <= 0 || total == width) {
        return;
    }
    int left = width;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Columns of 100 and 300 in a width of 600 become 150 and the remaining 450; the last
        // column takes what is left, so rounding down leaves no gap.
        const int size =
            i + 1 == shown.size()
                ? left
                : static_cast<int>(static_cast<long long>(columns->sectionSize(shown[i])) * width / total);
        // Never narrower than the header's minimum section size.
        columns->resizeSection(shown[i], std::max(size, columns->minimumSectionSize()));
        left -= size;
    }
}

void TQueueView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    const int previewHeight = PreviewHeight();
    QStyleOptionViewItem cells = option;
    // The base class draws the cells in the row minus the preview strip, so the cells keep their
    // own height.
    cells.rect.setHeight(option.rect.height() - previewHeight);
    QTreeView::drawRow(painter, cells, index);

    const QRect preview(option.rect.left(), cells.rect.bottom() + 1, viewport()->width(), previewHeight);
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    painter->save();
    // The model's background brush is carried across the preview line, so a coloured row stays one
    // colour.
    painter->fillRect(preview, index.data(Qt::BackgroundRole).value<QBrush>());
    if (selected) {
        // Drawn as the style draws a selected cell, so that row and preview line look one.
        QStyleOptionViewItem selection = option;
        selection.rect = preview;
        selection.state |= QStyle::State_Selected;
        style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &selection, painter, this);
    }
    // Read from the URL column even when that column is hidden or moved.
    const QString url = index.siblingAtColumn(TreeListColURL).data(Qt::DisplayRole).toString();
    if (!url.isEmpty()) {
        // Text starts half an indentation in, stops kPreviewRightIndent pixels short of the right
        // edge and is elided at the end when it is longer.
        const int indent = indentation() / 2;
        const QRect textArea = preview.adjusted(indent, 0, -kPreviewRightIndent, 0);
        // On a selected row the palette's highlighted-text colour keeps the URL readable against
        // the selection.
        painter->setPen(selected ? palette().color(QPalette::HighlightedText) : kLinkColour);
        painter->drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                          fontMetrics().elidedText(url, Qt::ElideRight, textArea.width()));
    }
    // Grid lines in both directions: between the columns of the cells, and under every row.
    painter->setPen(kGridColour);
    for (int section = 0; section < header()->count(); ++section) {
        if (!header()->isSectionHidden(section)) {
            // Right edge of each shown section in viewport coordinates, which follows horizontal
            // scrolling and moved columns.
            const int right = header()->sectionViewportPosition(section) + header()->sectionSize(section) - 1;
            painter->drawLine(right, cells.rect.top(), right, cells.rect.bottom());
        }
    }
    painter->drawLine(preview.left(), preview.bottom(), preview.right(), preview.bottom());
    painter->restore();
}

} // namespace quillora
