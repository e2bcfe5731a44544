/*
 * Swaps in a file's new content through a temporary sibling. Any failure up to and including the
 * rename removes the temporary and leaves the old file as it was.
 */
#include "record_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lorvan::udev {

std::string ReplaceFile(const std::string& path, const std::string& text)
{
    // mkstemp() fills in the X's in place, so it needs a writable, null-terminated copy. Appending
    // to the full path keeps both names in one directory, as rename() cannot cross filesystems.
    std::vector<char> temporary(path.begin(), path.end());
    for (char c : std::string(".XXXXXX"))
        temporary.push_back(c);
    temporary.push_back('\0');
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return "cannot write " + path + ": " + std::strerror(errno);
    const auto fail = [&](const char* step) {
        // Built first, because close() and unlink() may overwrite errno.
        const std::string why = "cannot write " + path + " (" + step + "): " + std::strerror(errno);
        close(fd);
        unlink(temporary.data());
        return why;
    };
    // mkstemp() creates the file as 0600; fchmod() ignores the umask.
    if (fchmod(fd, 0644) != 0)
        return fail("chmod");
    // write() may take only part of the text, so each pass resumes at done.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail("write");
        done += static_cast<std::size_t>(n);
    }
    if (fsync(fd) != 0)
        return fail("fsync");
    if (close(fd) != 0) {
        const std::string why = "cannot write " + path + ": " + std::strerror(errno);
        unlink(temporary.data());
        return why;
    }
    if (rename(temporary.data(), path.c_str()) != 0) {
        const std::string why = "cannot write " + path + ": " + std::strerror(errno);
        unlink(temporary.data());
        return why;
    }
    return {};
}

} // namespace lorvan::udev
