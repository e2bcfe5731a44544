#pragma once

// Writes root's record of the held ports (held_record.h) so that lorvan-run
// never reads half of one: into a new file in the same directory, mode 0644,
// flushed to disk, then renamed over the old record in one step.

#include <string>

namespace lorvan::udev {

// Empty on success, else why (one line naming the file).
std::string ReplaceFile(const std::string& path, const std::string& text);

} // namespace lorvan::udev
