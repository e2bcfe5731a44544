#pragma once

#include <windows.h>

#include <string>

// cardbench's form and its controls, found from another process by the
// form's window class and caption and by the controls' ids.

// The form, or nullptr.
HWND FindForm();

// The control named as in the program (CardList, IOEdit, ...) anywhere
// under the form, panels included; nullptr for an unknown name or a
// control that is not there.
HWND FindControl(HWND form, const std::string& name);
