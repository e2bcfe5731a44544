#pragma once

#include <windows.h>

#include <string>

// Whether cardbench's controls are whole at the DPI it runs at, read from
// another process: the text measured with the control's font against the
// control's size. The font is read back from its handle where Windows
// allows it ("font read"), else made as the program makes it for the form's
// DPI ("font made"; wine gives no other process a control's font).

// "client W H": the form's client area.
std::string ClientReport(HWND form);

// For a list box: "fit NAME font read|made HEIGHT item H line T
// ok|overlap", its item height against the font's line height. For a
// button: "fit NAME font read|made HEIGHT text W x T in W2 x H2 ok|cut",
// its caption against the room inside its edges.
std::string FitReport(const std::string& name, HWND control);
