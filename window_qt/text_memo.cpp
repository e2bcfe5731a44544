#include "text_memo.h"

#include "memo_append.h"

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
    end.movePosition(QTextCursor::End);
    const QString text = QString::fromStdString(
        MemoAppendText(std::size_t(end.block().text().size()), line.toStdString(), "\n"));
    // One step of the memo's undo history of its own: undo takes the whole
    // line back or none of it, and never merges it with the operator's typing,
    // whose history stays as it was.
    end.beginEditBlock();
    end.insertText(text);
    end.endEditBlock();
    setTextCursor(end);
    ensureCursorVisible();
}

} // namespace cardbench
