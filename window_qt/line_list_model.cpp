/*
 * Stores lines end to end and rebuilds a QString for each request. Append checks the limits,
 * secures the memory and only then announces the row to attached views.
 */
#include "line_list_model.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace cardbench {

LineListModel::LineListModel(QObject* parent, int maxLines)
    : QAbstractListModel(parent), maxLines_(maxLines)
{
}

int LineListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(ends_.size());
}

QVariant LineListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    return Line(index.row());
}

int LineListModel::Append(const QString& line)
{
    const QByteArray utf8 = line.toUtf8();
    const int row = rowCount();
    // The offsets are 32 bits wide; a list that reaches either limit is full.
    if (row >= maxLines_
        || text_.size() + static_cast<std::size_t>(utf8.size()) > std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error("Unable to insert a line");
    // If either allocation fails, the stored lines are unchanged: append leaves text_ as it was,
    // and ends_ has at most gained capacity.
    try {
        // Room first, so that the row is announced only once it can be stored.
        if (ends_.size() == ends_.capacity())
            ends_.reserve(std::max<std::size_t>(64, ends_.capacity() * 2));
        text_.append(utf8.constData(), utf8.size());
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Unable to insert a line");
    }
    beginInsertRows(QModelIndex(), row, row);
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    endInsertRows();
    return row;
}

QString LineListModel::Line(int row) const
{
    // A line starts where the one before it ends: after "ab" and "cde", ends_ holds 2 and 5, so
    // row 1 is the 3 bytes from offset 2. The row must exist; data checks that before calling.
    const std::uint32_t begin = row == 0 ? 0 : ends_[row - 1];
    return QString::fromUtf8(text_.data() + begin, ends_[row] - begin);
}

} // namespace cardbench
