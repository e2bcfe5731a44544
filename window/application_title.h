#pragma once

#include <string>
#include <string_view>

namespace cardbench {

// How a platform lowers the case of UTF-8 text; each front end passes its
// own, so that letters beyond ASCII follow the platform's rules.
using LowerCase = std::string (*)(std::string_view text);

// Lowers A to Z only; every other byte stays.
std::string LowerAscii(std::string_view text);

// The program file's name without its directory and without everything from
// its first full stop on ("C:\Tools\CardBench.exe" gives "CardBench").
// Directories end at "/", and on Windows at "\" too.
std::string_view ProgramName(std::string_view programFile);

// The application title: the program name with its first character as it is
// and every later one lowered ("/opt/bench/CARDBENCH.EXE" gives
// "Cardbench"). It captions the error report and labels the taskbar entry.
std::string ApplicationTitle(std::string_view programFile, LowerCase lower = LowerAscii);

} // namespace cardbench
