#pragma once

// Binding the driver library while the program runs. A process binds one
// library file, once, and keeps it to its end: waits may still be blocked
// in it when everything else is gone, so it is never unloaded.

#include <stdexcept>
#include <string>

namespace cardbench {

// The file could not be loaded, or it is not a driver library (a LORVAN
// function is missing). The message is the loader's own.
class DriverLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The process has bound another library file already.
class DriverConflictError : public std::runtime_error {
public:
    DriverConflictError(const std::string& bound, const std::string& asked);
    const std::string& bound() const { return bound_; }
    const std::string& asked() const { return asked_; }

private:
    std::string bound_;
    std::string asked_;
};

// Binds the library at path (a file path, never searched for) and returns
// the path the loader bound. Asked again for the same file, it returns the
// bound path; for another, it throws DriverConflictError. Thread-safe.
std::string BindDriverLibrary(const std::string& path);

// The bound library's path; empty while none is bound.
std::string BoundDriverPath();

} // namespace cardbench
