/*
 * Keeps a label's caption and what assistive technology reads in step. The first label constructed
 * registers a factory with Qt, which then builds the accessible object for labels of this class.
 * That object stores no text and reads the label's current caption on each query. setText changes
 * the caption before it sends its two events, so a client that queries on receiving them finds the
 * new text.
 */
#include "caption_label.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace cardbench {

namespace {

// Qt's own label interface offers no text and lets an accessible name hide
// the caption; this one reads the caption itself, through both.
class AccessibleCaptionLabel : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit AccessibleCaptionLabel(CaptionLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
        case QAccessible::Value:
            return Caption();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    // The text interface comes from the second base class, which QAccessibleWidget knows nothing
    // of, so clients could not find it without this answer. The static_cast adjusts the pointer to
    // that base before it becomes a void pointer.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The caption cannot be selected or edited: no selection, caret at 0.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}

    QString text(int startOffset, int endOffset) const override
    {
        const QString caption = Caption();
        startOffset = qBound(0, startOffset, int(caption.size()));
        // A negative end means the rest of the caption: for "Ready", (2, -1) gives "ady", while
        // (4, 2) gives an empty string because the end is raised to the start.
        endOffset = endOffset < 0 ? int(caption.size()) : qBound(startOffset, endOffset, int(caption.size()));
        return caption.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(Caption().size()); }

    // Positions of single characters are not worked out: the caption's
    // layout belongs to QLabel's private text control.
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QString Caption() const { return static_cast<const QLabel*>(object())->text(); }
};

QAccessibleInterface* CaptionLabelAccessibility(const QString& className, QObject* object)
{
    if (className == QLatin1String(CaptionLabel::staticMetaObject.className()) && object->isWidgetType())
        return new AccessibleCaptionLabel(static_cast<CaptionLabel*>(object));
    return nullptr;
}

} // namespace

CaptionLabel::CaptionLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent)
{
    // The static's initialiser runs once, however many labels are made.
    static const bool installed = [] {
        QAccessible::installFactory(CaptionLabelAccessibility);
        return true;
    }();
    (void)installed;
}

void CaptionLabel::setText(const QString& caption)
{
    // Taken before the change, because the text update event must carry the replaced text.
    const QString previous = text();
    if (caption == previous)
        return;
    QLabel::setText(caption);
    QAccessibleEvent nameChanged(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nameChanged);
    QAccessibleTextUpdateEvent textChanged(this, 0, previous, caption);
    QAccessible::updateAccessibility(&textChanged);
}

} // namespace cardbench
