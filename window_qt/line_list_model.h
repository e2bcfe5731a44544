#pragma once

#include <QAbstractListModel>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace cardbench {

// The lines of a list box, in the order they were added. Lines are only ever
// appended, so they are kept back to back in one UTF-8 buffer with an end
// offset per line: a history of a million answer lines costs little more
// than its characters.
class LineListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit LineListModel(QObject* parent = nullptr,
                           int maxLines = std::numeric_limits<int>::max());

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Adds a line at the end and returns its row. A full list refuses the
    // line with std::runtime_error("Unable to insert a line").
    int Append(const QString& line);
    QString Line(int row) const;

    // The most lines the list takes; lines already in it stay. Lets a test
    // fill a list without a million lines.
    void SetMaxLines(int maxLines) { maxLines_ = maxLines; }

private:
    std::string text_;
    std::vector<std::uint32_t> ends_;
    int maxLines_;
};

} // namespace cardbench
