#pragma once
// What lorvan-udev-rules says about itself: --help and --version.

namespace lorvan::udev {

const char* UsageText();
const char* VersionText();

} // namespace lorvan::udev
