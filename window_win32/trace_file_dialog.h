#pragma once

// The save dialog in which the operator names a watch's trace file.

#include <functional>
#include <optional>
#include <string>

#include <windows.h>

namespace cardbench {

// The file chosen (the dialog asks before replacing one), or none when the
// operator cancelled. Owned by owner, modal to it.
std::optional<std::wstring> ChooseTraceFile(HWND owner);

// What ChooseTraceFile asks instead of the dialog (tests answer it); an
// empty one brings the dialog back. Returns the one it replaces.
using TraceFileChooser = std::function<std::optional<std::wstring>(HWND owner)>;
TraceFileChooser SetTraceFileChooser(TraceFileChooser chooser);

} // namespace cardbench
