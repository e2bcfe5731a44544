/*
 * A plain-text pane for program output that the operator can also type in; AppendLine keeps each
 * program line separate from typed text.
 */
#include "text_memo.h"

#include <QTextBlock>
#include <QTextCursor>

namespace cardbench {

TextMemo::TextMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    document()->setDocumentMargin(2);
}

void TextMemo::AppendLine(const QString& line)
{
    QTextCursor end(document());
    // A separate cursor inserts at the end wherever the operator's own cursor or selection is.
    end.movePosition(QTextCursor::End);
    // After an unfinished "note", appending "ok" adds "\nok\n"; on an empty last line it adds just
    // "ok\n".
    const bool unfinished = !end.block().text().isEmpty();
    end.insertText(unfinished ? QLatin1Char('\n') + line + QLatin1Char('\n')
                              : line + QLatin1Char('\n'));
    // The program's lines are a record, not an edit the operator can undo.
    document()->clearUndoRedoStacks();
    setTextCursor(end);
    ensureCursorVisible();
}

} // namespace cardbench
