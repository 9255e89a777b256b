/*
 * Adapts the upload queue to Qt's table model without copying any rows. The constructor subscribes
 * to the queue's Changed signal, and Follow turns each before/after notice into the matching
 * begin/end call, so the queue must send those notices in pairs and in that order. Row lookups go
 * straight to the queue's Rows, and data builds each role's value on demand from the row's cells
 * and kind. Column captions are fetched once per language change and then served as horizontal
 * header text.
 */
#include "gui/queue/uQueueModel.h"

#include "application/uItemState.h"
#include "gui/components/uLanguageText.h"
#include "localization/uLanguage.h"

#include <QBrush>
#include <QColor>

namespace quillora {

namespace {

QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

const QColor kEvenRowColour(228, 241, 250);
const QColor kRowTextColour(0, 0, 128); // navy
const QColor kEditFirstTextColour(Qt::red);

} // namespace

TQueueModel::TQueueModel(TUploadQueue& queue, QObject* parent)
    : QAbstractTableModel(parent), FQueue(queue),
      FConnection(queue.Changed.Connect([this](const TQueueChange& change) { Follow(change); })) {
    ApplyLanguage();
}

void TQueueModel::Follow(const TQueueChange& change) {
    // For a notice with First 3 and Count 2, the affected rows are 3 to 4.
    const int first = static_cast<int>(change.First);
    const int last = first + static_cast<int>(change.Count) - 1;
    switch (change.Kind) {
    case TQueueChangeKind::RowsAboutToBeInserted:
        beginInsertRows({}, first, last);
        break;
    case TQueueChangeKind::RowsInserted:
        endInsertRows();
        break;
    case TQueueChangeKind::RowsAboutToBeRemoved:
        beginRemoveRows({}, first, last);
        break;
    case TQueueChangeKind::RowsRemoved:
        endRemoveRows();
        break;
    // Qt refuses a same-parent move whose destination is `first` or `first + 1`, so a swap is
    // announced as the upper row moving down. For example, swapping rows 2 and 3 passes
    // destination 4.
    case TQueueChangeKind::RowsAboutToBeSwapped:
        // Row `first` goes below its neighbour: in front of the row after that.
        beginMoveRows({}, first, first, {}, first + 2);
        break;
    case TQueueChangeKind::RowsSwapped:
        endMoveRows();
        break;
    case TQueueChangeKind::QueueAboutToBeReset:
        beginResetModel();
        break;
    case TQueueChangeKind::QueueReset:
        endResetModel();
        break;
    case TQueueChangeKind::RowChanged:
        // Refreshes every column of the one changed row.
        emit dataChanged(index(first, 0), index(first, kQueueColumnCount - 1));
        break;
    // These notices change neither the rows nor their count, so the model emits nothing for them.
    case TQueueChangeKind::ProgressChanged:
    case TQueueChangeKind::RunStateChanged:
        break;
    }
}

// Out-of-range rows, such as -1 or Count(), give null. data relies on this for indexes that a
// removal has outdated.
TQueueRowPtr TQueueModel::RowAt(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= FQueue.Count()) {
        return nullptr;
    }
    return FQueue.Rows()[static_cast<std::size_t>(row)];
}

void TQueueModel::ApplyLanguage() {
    // The captions must follow the order of TQueueColumn, because headerData indexes them by
    // section.
    FCaptions = {LanguageText("cSTreeListWebsite"), LanguageText("cSTreeListFilename"),
                 LanguageText("cSTreeListTitle"),   LanguageText("cSTreeListFileSize"),
                 LanguageText("cSTreeListStatus"),  LanguageText("cSTreeListEmbed"),
                 LanguageText("cSTreeListURL"),     LanguageText("cSTreeListDuration")};
    emit headerDataChanged(Qt::Horizontal, 0, kQueueColumnCount - 1);
}

int TQueueModel::rowCount(const QModelIndex& parent) const {
    // The model is flat: a valid parent has no children, so no row can be expanded.
    return parent.isValid() ? 0 : static_cast<int>(FQueue.Count());
}

int TQueueModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kQueueColumnCount;
}

QString TQueueModel::CellText(const TQueueRow& row, int column) const {
    const TQueueCells& cells = row.Cells();
    switch (column) {
    case TreeListColWebsite:
        return Utf8(cells.Website);
    case TreeListColFilename:
        // Only the file's name part is shown here; the full path is the tooltip.
        return Utf8(FileNamePart(cells.Filename));
    case TreeListColTitle:
        return Utf8(cells.Title);
    case TreeListColSize:
        return Utf8(cells.FileSize);
    case TreeListColStatus:
        return Utf8(DisplayText(cells.Status));
    case TreeListColEmbed:
        return Utf8(cells.EmbedCode);
    case TreeListColURL:
        return Utf8(cells.VideoURL);
    case TreeListColVideoDuration:
        return Utf8(cells.Duration);
    default:
        return {};
    }
}

QVariant TQueueModel::data(const QModelIndex& index, int role) const {
    const TQueueRowPtr row = index.isValid() ? RowAt(index.row()) : nullptr;
    if (!row) {
        return {};
    }
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return CellText(*row, column);
    case Qt::ToolTipRole:
        // A failed row's status tooltip shows its error text; every other cell's tooltip repeats
        // its display text.
        if (column == TreeListColFilename) {
            return Utf8(row->Cells().Filename);
        }
        if (column == TreeListColStatus && row->Kind() == TRowKind::Failed &&
            !row->Item()->ErrorText.empty()) {
            return Utf8(DisplayText(row->Item()->ErrorText));
        }
        return CellText(*row, column);
    case Qt::BackgroundRole:
        // The colours follow the row's position, not its item: rows 0, 2, 4… are light blue and
        // the others white, so the colours move when rows move.
        return QBrush(index.row() % 2 == 0 ? kEvenRowColour : QColor(Qt::white));
    case Qt::ForegroundRole:
        // Red is used only for the status cell of an EditFirst row; every other cell is navy.
        return QBrush(row->Kind() == TRowKind::EditFirst && column == TreeListColStatus ? kEditFirstTextColour
                                                                                        : kRowTextColour);
    case RowKindRole:
        return static_cast<int>(row->Kind());
    default:
        return {};
    }
}

QVariant TQueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers, roles other than display, and sections without a caption fall back to the
    // base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= FCaptions.size()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return FCaptions[section];
}

} // namespace quillora
