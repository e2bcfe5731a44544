#pragma once

// The system's side of loading a driver library: one file per platform.

#include <string>

namespace cardbench::system {

// Loads the file at path, resolving every symbol at once, without putting
// its symbols in the process's global scope; null with the loader's message
// in error when it fails.
void* OpenLibrary(const std::string& path, std::string& error);
// The function of that name in the library; null with the loader's message.
void* FindFunction(void* library, const char* name, std::string& error);
void CloseLibrary(void* library);
// The file the loader mapped for the library: an absolute path, links followed.
std::string LoadedPath(void* library);
// Whether the two paths name one file (after links).
bool SameFile(const std::string& a, const std::string& b);

} // namespace cardbench::system
