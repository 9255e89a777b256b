#pragma once

#include <QTreeView>

namespace quillora {

// The queue's list: a flat, multi-select list whose rows each carry a preview line with the row's
// video URL under their cells, status pictures at the end of the status cell of failed rows and rows
// to edit, a hint on an empty list, and local files dropped from a file manager.
class TQueueView : public QTreeView {
    Q_OBJECT
public:
    explicit TQueueView(QWidget* parent = nullptr);

    // The preview line's height, in the list's font.
    int PreviewHeight() const;
    // The shown columns keep their proportions and together fill the list's width.
    void FitColumnsToWidth();

    // The language's texts of the hint on an empty list and of the pointer's hints.
    void SetTexts(const QString& emptyListHint, const QString& followURL, const QString& clickToSeeError,
                  const QString& clickToEdit);

    // Whether files dragged over the list are taken; when not, the pointer says so before the drop.
    void SetTakesFiles(bool takes) { FTakesFiles = takes; }
    bool TakesFiles() const { return FTakesFiles; }

    // Where a row's status picture is, in viewport coordinates; empty while the status column is
    // hidden or the row has no picture.
    QRect StatusIconRect(const QModelIndex& index) const;
    // Whether `point` lies on the text of the row's preview URL.
    bool IsOnPreviewURL(const QModelIndex& index, const QPoint& point) const;

signals:
    // Local files dropped on the list, as UTF-8 paths.
    void FilesDropped(const QStringList& paths);
    // A Ctrl-click on a row's preview URL.
    void PreviewURLClicked(const QModelIndex& index);
    // A click on a row's status picture.
    void StatusIconClicked(const QModelIndex& index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QRect PreviewRect(const QModelIndex& index) const;
    QString PreviewURL(const QModelIndex& index) const;

    QString FEmptyListHint;
    QString FFollowURLHint;
    QString FClickToSeeErrorHint;
    QString FClickToEditHint;
    bool FTakesFiles = true;
};

// The local files among dropped addresses; other addresses are not files a queue can take.
QStringList LocalFilesOf(const QList<QUrl>& urls);

} // namespace quillora
