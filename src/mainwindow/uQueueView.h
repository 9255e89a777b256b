#pragma once

#include <QTreeView>

namespace quillora {

// The queue's list: a flat, multi-select list whose rows each carry a preview line with the row's
// video URL under their cells.
class TQueueView : public QTreeView {
    Q_OBJECT
public:
    explicit TQueueView(QWidget* parent = nullptr);

    // The preview line's height, in the list's font.
    int PreviewHeight() const;
    // The area of a row's preview line, in viewport coordinates; empty for no row.
    QRect PreviewRect(const QModelIndex& index) const;
    // The shown columns keep their proportions and together fill the list's width.
    void FitColumnsToWidth();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
};

} // namespace quillora
