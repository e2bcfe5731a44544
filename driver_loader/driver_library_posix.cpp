#include "driver_library_system.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <sys/stat.h>
#include <cstdlib>

namespace cardbench::system {

namespace {

std::string LoaderMessage()
{
    const char* message = dlerror();
    return message ? message : "unknown loader error";
}

} // namespace

void* OpenLibrary(const std::string& path, std::string& error)
{
    // RTLD_LOCAL: the library's LORVAN names stay out of the global scope,
    // where they could stand in for another module's own.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        error = LoaderMessage();
    return library;
}

void* FindFunction(void* library, const char* name, std::string& error)
{
    dlerror();
    void* function = dlsym(library, name);
    if (!function)
        error = LoaderMessage();
    return function;
}

void CloseLibrary(void* library)
{
    dlclose(library);
}

std::string LoadedPath(void* library)
{
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return {};
    // The loader keeps the name it opened; the file behind its links (an
    // alternative, a package's own link) is the one mapped.
    char resolved[PATH_MAX];
    if (!realpath(map->l_name, resolved))
        return map->l_name;
    return resolved;
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace cardbench::system
