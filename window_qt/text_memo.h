#pragma once

#include <QPlainTextEdit>

namespace cardbench {

// A multi-line text box that a program writes lines into and the operator
// may also type into. Every line the program writes ends with a line break, so the text of a memo holding the lines
// "a" and "b" is "a\nb\n" and the caret rests on the empty line after them.
class TextMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TextMemo(QWidget* parent = nullptr);

    // Puts the line directly after the last line and scrolls it into view.
    // An unfinished last line (typed without a line break) is ended first,
    // so the new line always starts a line of its own. The operator's undo
    // history stays; the line joins it as one step of its own.
    void AppendLine(const QString& line);
};

} // namespace cardbench
