/*
 * Turns the name from the command line into a path for execv, which does no PATH search itself. An
 * empty result makes Execute print why and exit with 127.
 */
#include "program_path.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace lorvan::run {

std::string FindProgram(const std::string& name, const char* searchPath, std::string& why)
{
    why.clear();
    if (name.empty()) {
        why = "no program named";
        return {};
    }
    if (name.find('/') == std::string::npos) {
        const std::string path = searchPath ? searchPath : "/usr/local/bin:/usr/bin:/bin";
        // With <= an empty last element still counts: "/bin:" gives "/bin", then "." at start 5.
        for (std::size_t start = 0; start <= path.size();) {
            std::size_t end = path.find(':', start);
            if (end == std::string::npos)
                end = path.size();
            const std::string dir = end == start ? "." : path.substr(start, end - start);
            const std::string candidate = dir + "/" + name;
            struct stat st {};
            // Directories can carry the execute bit too, hence the S_ISREG test; an unsuitable
            // candidate only moves the search on.
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
            start = end + 1;
        }
        why = name + ": not found in PATH";
        return {};
    }
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) {
        why = name + ": " + std::strerror(errno);
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        why = name + ": not a regular file";
        return {};
    }
    return name;
}

} // namespace lorvan::run
