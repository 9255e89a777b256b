#pragma once

#include "application/uUploadQueue.h"
#include "common/uSignal.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace quillora {

// The queue's columns, in the order the window declares them.
enum TQueueColumn {
    TreeListColWebsite,
    TreeListColFilename,
    TreeListColTitle,
    TreeListColSize,
    TreeListColStatus,
    TreeListColEmbed,
    TreeListColURL,
    TreeListColVideoDuration,
    kQueueColumnCount
};

// The queue as a list model. It holds no rows of its own: the queue's notices, which come before and
// after every insertion, removal, move and reset, map onto the model's signals one by one. Every cell's
// text is in the model, for screen readers and copying; the look (colours, icons) comes from the row's
// kind.
class TQueueModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The row's kind, as an int of TRowKind.
    static constexpr int RowKindRole = Qt::UserRole + 1;

    explicit TQueueModel(TUploadQueue& queue, QObject* parent = nullptr);

    TQueueRowPtr RowAt(int row) const;

    // The column captions of the current language; a key the language lacks gives an empty caption.
    void ApplyLanguage();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void Follow(const TQueueChange& change);
    QString CellText(const TQueueRow& row, int column) const;

    TUploadQueue& FQueue;
    QStringList FCaptions;
    TConnection FConnection;
};

} // namespace quillora
