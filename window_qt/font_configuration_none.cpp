#include "font_configuration.h"

// Where fontconfig is not the platform's font system, Qt reaches the fonts
// itself and there is nothing to load ahead of it.

namespace cardbench {

void LoadFontConfiguration()
{
}

} // namespace cardbench
