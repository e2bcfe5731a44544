/*
 * Hands over a file's text only after its directory, and then the file itself, pass the ownership
 * and mode checks. The file is opened once, and its checks and reads all use that descriptor, so a
 * file renamed into its place meanwhile cannot be read in its stead. Each refusal returns a reason
 * and leaves text empty.
 */
#include "trusted_conf.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lorvan::run {
namespace {

// Root's, and writable by no one else: group and others may not write,
// whatever the group.
std::string NotRootsOwn(const struct stat& st)
{
    if (st.st_uid != 0)
        return "is owned by uid " + std::to_string(st.st_uid) + ", not root";
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return "is writable by group or others";
    return {};
}

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
};

} // namespace

std::string ReadTrustedConf(const std::string& path, std::string& text)
{
    text.clear();
    const std::string name = path + " ";
    const std::string dir = path.substr(0, path.rfind('/') == 0 ? 1 : path.rfind('/'));
    struct stat st {};
    // lstat judges a symbolic link itself, not its target; Linux gives links mode 0777, so a
    // linked directory is refused as writable.
    if (lstat(dir.c_str(), &st) != 0)
        return "cannot read " + path + ": " + std::strerror(errno);
    if (const std::string why = NotRootsOwn(st); !why.empty())
        return "its directory " + dir + " " + why;

    // O_NOFOLLOW: a link would let whoever may write its target decide.
    const Fd file{open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0)
        return errno == ELOOP ? name + "is a symbolic link" : "cannot read " + path + ": " + std::strerror(errno);
    if (fstat(file.fd, &st) != 0)
        return "cannot read " + path + ": " + std::strerror(errno);
    // O_NONBLOCK lets a FIFO get this far without the open waiting for a writer.
    if (!S_ISREG(st.st_mode))
        return name + "is not a regular file";
    if (const std::string why = NotRootsOwn(st); !why.empty())
        return name + why;
    if (st.st_size > (1 << 20))
        return name + "is larger than 1 MiB";

    char buffer[4096];
    for (;;) {
        const ssize_t n = read(file.fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            text.clear();
            return "cannot read " + path + ": " + std::strerror(errno);
        }
        text.append(buffer, static_cast<std::size_t>(n));
        // The file may have grown since fstat, so the limit is applied again to what was really
        // read; exactly 1048576 bytes still pass.
        if (text.size() > (1 << 20)) {
            text.clear();
            return name + "is larger than 1 MiB";
        }
    }
    return {};
}

} // namespace lorvan::run
