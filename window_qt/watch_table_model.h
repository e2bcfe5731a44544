#pragma once

// The Watch window's rows as a Qt model over the core's WatchTable: one row
// per watched read, the columns Read, Value, Bits and Changes (the just-
// changed bits are drawn in the Bits cell), and the header's titles.

#include "watch_table.h"

#include <QAbstractTableModel>

namespace cardbench {

// What the Bits cell's delegate draws from.
enum WatchRole {
    kWatchValueRole = Qt::UserRole, // quint32
    kWatchBitsRole,                 // int: 8, 16 or 32; 0 before the first read
    kWatchMarkedRole,               // quint32: bits just changed
};

class WatchTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The model's columns, left to right.
    static constexpr WatchColumn kColumns[] = {WatchColumn::Read, WatchColumn::Value, WatchColumn::Bits,
                                               WatchColumn::Changes};
    static constexpr int kBitsColumn = 2;

    using QAbstractTableModel::QAbstractTableModel;

    // The table's rules with the model's notices around them.
    WatchTable::Added Watch(const QString& read);
    std::optional<std::size_t> Stop(int row);
    void StopAll();
    // Emits dataChanged for the cells the tick changed; a failed read empties
    // the model (and the failure comes back in the result).
    WatchTickResult Tick();
    WatchTable& Table() { return table_; }
    const WatchTable& Table() const { return table_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    WatchTable table_;
};

} // namespace cardbench
