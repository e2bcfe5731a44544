#pragma once

#include <QLabel>

namespace cardbench {

// A label whose caption is what assistive technology reads: its accessible
// name is always the current caption (so leave accessibleName empty) and it
// offers the caption through a text interface as well, line breaks and all.
// Its accessible description says what the caption is about.
class CaptionLabel : public QLabel {
    Q_OBJECT

public:
    explicit CaptionLabel(const QString& caption, QWidget* parent = nullptr);

    // Changes the caption and tells assistive technology that the name and
    // text have changed. (QLabel::setText would change the caption silently:
    // call it through this class.)
    void setText(const QString& caption);
};

} // namespace cardbench
