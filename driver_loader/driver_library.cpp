/*
 * Loads one driver library and fills the table that the exported calls go through. A bind runs
 * under one mutex: it opens the library, looks the functions up into a local table, and publishes
 * table and path once the lookups have all succeeded. A failed lookup therefore leaves nothing
 * bound, and a later call can try again.
 */
#include "driver_library.h"

#include "driver_functions.h"
#include "driver_library_system.h"

#include <mutex>

namespace cardbench {

DriverFunctions boundDriver;

namespace {

std::mutex bindMutex;
std::string boundPath; // guarded by bindMutex

} // namespace

DriverConflictError::DriverConflictError(const std::string& bound, const std::string& asked)
    : std::runtime_error("this process uses the driver library " + bound +
                         " and cannot also load " + asked +
                         ": a process binds one libLORVAN, start another process for it"),
      bound_(bound),
      asked_(asked)
{
}

std::string BindDriverLibrary(const std::string& path)
{
    std::lock_guard lock(bindMutex);
    if (!boundPath.empty()) {
        if (path == boundPath || system::SameFile(path, boundPath))
            return boundPath;
        throw DriverConflictError(boundPath, path);
    }
    std::string error;
    void* library = system::OpenLibrary(path, error);
    if (!library)
        throw DriverLoadError(error);
    DriverFunctions functions;
    ForEachDriverFunction(functions, [&](const char* name, auto& function) {
        // After the first failure the remaining names are skipped, so error keeps that message.
        if (!error.empty())
            return;
        if (void* found = system::FindFunction(library, name, error))
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(found);
    });
    if (!error.empty()) {
        system::CloseLibrary(library);
        throw DriverLoadError(error + " (not a LORVAN driver library)");
    }
    boundDriver = functions;
    boundPath = system::LoadedPath(library);
    // A non-empty boundPath marks the process as bound, so the caller's path stands in when the
    // loader gives none.
    if (boundPath.empty())
        boundPath = path;
    return boundPath;
}

std::string BoundDriverPath()
{
    std::lock_guard lock(bindMutex);
    return boundPath;
}

} // namespace cardbench
