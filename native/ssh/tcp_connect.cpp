/*
 * Opens a TCP connection under a time limit. connect_tcp resolves the name and walks the
 * addresses; each socket starts non-blocking, so finish_connect can wait in poll() up to a
 * deadline instead of inside connect(). The first socket to connect is made blocking again and
 * returned, while a failed one is closed by its UniqueFd and leaves only its error behind.
 */
#include "ssh/tcp_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include "common/error_text.h"

namespace tc {
namespace {

struct AddrInfoFree {
    void operator()(addrinfo* a) const noexcept { freeaddrinfo(a); }
};

// A non-blocking connect() in progress: waits for its outcome until `deadline`.
int finish_connect(int fd, std::chrono::steady_clock::time_point deadline) {
    pollfd p{fd, POLLOUT, 0};
    for (;;) {
        // Rounded up, so 0.4 ms left polls for 1 ms instead of counting as expired. Recomputed on
        // each pass, so signals cannot stretch the wait.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return ETIMEDOUT;
        const int n = poll(&p, 1, static_cast<int>(left.count()));
        if (n > 0) break;
        if (n < 0 && errno != EINTR) return errno;
    }
    // A poll event says only that the attempt has ended; SO_ERROR tells how, with 0 for connected.
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
}

}  // namespace

Result<UniqueFd> connect_tcp(const std::string& host, std::uint16_t port,
                             std::chrono::milliseconds limit) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    // For EAI_SYSTEM the cause is in errno, so it must be read before another call changes it.
    if (rc == EAI_SYSTEM) return fail(os_error_text(errno));
    if (rc != 0) return fail(gai_strerror(rc));
    std::unique_ptr<addrinfo, AddrInfoFree> list(found);

    int last_error = EHOSTUNREACH;
    for (const addrinfo* a = list.get(); a; a = a->ai_next) {
        UniqueFd fd(
            socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (!fd) {
            last_error = errno;
            continue;
        }
        // Each address gets a fresh deadline: three silent ones with a limit of 10 s take 30 s,
        // name resolution not counted.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int err = connect(fd.get(), a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        // A connect() interrupted by a signal carries on in the kernel, so it is waited for, not
        // called again.
        if (err == EINPROGRESS || err == EINTR) err = finish_connect(fd.get(), deadline);
        if (err != 0) {
            last_error = err;
            continue;
        }
        // libssh2 expects a blocking socket in blocking mode.
        fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
        const int on = 1;
        setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return fd;
    }
    return fail(os_error_text(last_error));
}

}  // namespace tc
