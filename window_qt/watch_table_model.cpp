/*
 * Serves a WatchTable to Qt's views. The calls that change the rows are wrapped in the model's
 * begin and end notices, so the views follow each change, and cells are fetched from the table on
 * demand with no copy kept here. Adding or removing rows directly through Table() would bypass
 * those notices.
 */
#include "watch_table_model.h"

#include <iterator>
#include <optional>

namespace cardbench {

namespace {

QString FromUtf8(std::string_view text)
{
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

WatchTable::Added WatchTableModel::Watch(const QString& read)
{
    const std::string text = read.toStdString();
    // Looked up before beginInsertRows, because an insertion that is announced must happen. With
    // three rows present, a new read is announced as row 3.
    if (const std::optional<std::size_t> row = table_.RowOf(text))
        return {*row, false};
    const int rows = rowCount();
    beginInsertRows({}, rows, rows);
    const WatchTable::Added added = table_.Watch(text);
    endInsertRows();
    return added;
}

std::optional<std::size_t> WatchTableModel::Stop(int row)
{
    if (row < 0 || row >= rowCount())
        return std::nullopt; // no such row: nothing stops
    beginRemoveRows({}, row, row);
    // The table's answer is passed on as the row to select next.
    const std::optional<std::size_t> next = table_.Stop(std::size_t(row));
    endRemoveRows();
    return next;
}

void WatchTableModel::StopAll()
{
    beginResetModel();
    table_.StopAll();
    endResetModel();
}

WatchTickResult WatchTableModel::Tick()
{
    // Counted before the tick, since a failed one leaves no rows to count; a table that was empty
    // already needs no reset.
    const int before = rowCount();
    WatchTickResult result = table_.Tick();
    if (result.failure) {
        // The table has stopped every row.
        if (before > 0) {
            beginResetModel();
            endResetModel();
        }
        return result;
    }
    for (const WatchRowChange& change : result.changed) {
        int first = -1, last = -1;
        for (int column = 0; column < int(std::size(kColumns)); ++column) {
            if (!change.Has(kColumns[column]))
                continue;
            if (first < 0)
                first = column;
            last = column;
        }
        // If Value and Bits changed, first is 1 and last is 2, and cells 0 to 2 are announced. A
        // change that touches none of the columns shown emits nothing.
        if (first >= 0) {
            // The Read cell carries the row's sentence, which changes with
            // any cell.
            emit dataChanged(index(int(change.row), 0), index(int(change.row), last));
        }
    }
    return result;
}

int WatchTableModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children of their own, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(table_.RowCount());
}

int WatchTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(std::size(kColumns));
}

QVariant WatchTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const auto row = std::size_t(index.row());
    const WatchColumn column = kColumns[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        return FromUtf8(table_.Cell(row, column));
    case Qt::AccessibleTextRole:
        // A reader meets the row at its first cell, and hears all of it.
        return FromUtf8(column == WatchColumn::Read ? table_.Sentence(row) : table_.Cell(row, column));
    case Qt::ToolTipRole:
        return FromUtf8(table_.Sentence(row));
    case Qt::AccessibleDescriptionRole:
        return tr("Delete stops this watch");
    case kWatchValueRole:
        return quint32(table_.Value(row));
    case kWatchBitsRole:
        // 0 tells the delegate to draw no boxes yet.
        return table_.IsRead(row) ? table_.Bits(row) : 0;
    case kWatchMarkedRole:
        return quint32(table_.MarkedBits(row));
    default:
        return {};
    }
}

QVariant WatchTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the column titles are answered here; the range test also guards the lookup in kColumns.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount() || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return tr(WatchColumnTitle(kColumns[section]).data());
}

} // namespace cardbench
