/*
 * Builds the window font, first registering the families that stand in for a missing one.
 */
#include "window_font.h"

#include <QStringList>

namespace cardbench {

QFont WindowFont()
{
    // A static initialiser runs once, so later calls don't register the substitutes again.
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   QStringList{QStringLiteral("Liberation Sans"),
                                               QStringLiteral("DejaVu Sans")});
        return true;
    }();
    (void)substituted;
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    return font;
}

} // namespace cardbench
