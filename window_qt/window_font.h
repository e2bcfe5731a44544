#pragma once

#include <QFont>

namespace cardbench {

// The window font: 8-point MS Sans Serif at 96 dpi, 11 pixels high. Linux
// has no MS Sans Serif, so the font asks for it by name and the closest
// metric match installed stands in: Liberation Sans, whose 11-pixel text
// lines are 13 pixels apart as MS Sans Serif's are and whose captions come
// within a few pixels of the same width; else DejaVu Sans.
QFont WindowFont();

} // namespace cardbench
