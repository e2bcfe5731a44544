/*
 * Makes a local socket whose peer has another user's credentials: it listens on an abstract
 * address, forks a child that gives up root and connects, then accepts that connection and reaps
 * the child.
 */
#include "foreign_socket.h"

#include <cstddef>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

int SocketOfAnotherUser()
{
    if (getuid() != 0)
        return -1;
    const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "lorvan-test-" + std::to_string(getpid());
    name.copy(address.sun_path + 1, name.size()); // abstract: nothing on disk
    // Counts the leading zero byte and the name, no more, as further bytes would become part of an
    // abstract name.
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, 1) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        const int s = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        // The group goes first, since after setuid the child may no longer change it.
        const bool ok = setgid(65534) == 0 && setuid(65534) == 0 &&
                        connect(s, reinterpret_cast<sockaddr*>(&address), length) == 0;
        _exit(ok ? 0 : 1);
    }
    const int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    int status = 0;
    waitpid(child, &status, 0);
    close(listener);
    return status == 0 ? accepted : -1;
}
