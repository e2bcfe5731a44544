#pragma once

namespace cardbench {

// Loads the user's fontconfig set-up (fonts.conf and all it includes, the
// fonts and their caches) as the first text the window lays out would, but
// without the catalogue of every configuration template installed on the
// system, which fontconfig's own initialisation parses as well for
// configuration tools. On a stock Debian that catalogue is some fifty XML
// files, a good part of the window's start-up. Call it before anything uses
// fonts. Where the set-up cannot be loaded this way (no fonts.conf, no cache
// directory) it leaves everything to fontconfig's own fallbacks.
// Does nothing where fontconfig is not the font system (Windows, macOS).
void LoadFontConfiguration();

} // namespace cardbench
