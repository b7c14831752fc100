/*
 * Relays loopback TCP connections to a local target port and hands on each chunk a fixed time
 * after it was read. DelayProxy::start() binds the listener and gives it to a detached accept
 * thread, which opens one connection to the target per client and starts a thread for each
 * direction. Both threads run pump(), which keeps its own queue of stamped chunks, and share only
 * the two sockets, so neither direction holds up the other.
 */
#include "delay_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "common/unique_fd.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes read but not yet written, per direction. Far above the bandwidth-delay product of a
// loopback link at 12.5 ms, so the proxy never becomes the narrow part.
constexpr std::size_t kMaxHeld = 256u << 20;

// The bytes of one recv(), all due at the same moment. The delay is constant, so the queue is
// already in order of `due` and only its front needs checking. `sent` counts what a partial send()
// has written so far.
struct Held {
    Clock::time_point due;
    std::vector<char> bytes;
    std::size_t sent = 0;
};

// pump() reads and writes on one thread, so a blocking send() to a full socket would also stop its
// reading. TCP_NODELAY keeps the kernel from holding small writes back for an acknowledgement,
// which would add to the delay being simulated.
void set_nonblocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Copies `from` to `to`, each byte `delay` after it arrived, until `from` ends and everything is
// written (then shuts down the writing half of `to`) or either side fails.
void pump(int from, int to, std::chrono::microseconds delay) {
    std::deque<Held> held;
    std::size_t held_bytes = 0;
    bool eof = false;
    std::vector<char> buf(256 * 1024);
    for (;;) {
        const auto now = Clock::now();
        // Write whatever is due.
        while (!held.empty() && held.front().due <= now) {
            Held& h = held.front();
            const ssize_t n =
                send(to, h.bytes.data() + h.sent, h.bytes.size() - h.sent, MSG_NOSIGNAL);
            if (n < 0) {
                // A full socket is no failure: the chunk stays at the front with its `sent` mark,
                // and the poll below waits for room.
                if (errno == EAGAIN || errno == EINTR) break;
                return;
            }
            h.sent += static_cast<std::size_t>(n);
            if (h.sent < h.bytes.size()) break;
            // Taken off only once the whole chunk is out, so held_bytes still includes the sent
            // part of a half-written front chunk.
            held_bytes -= h.bytes.size();
            held.pop_front();
        }
        // The end of input is passed on only after the last delayed byte, and only for this half;
        // the other direction may still be carrying data.
        if (eof && held.empty()) {
            shutdown(to, SHUT_WR);
            return;
        }
        pollfd fds[2] = {{from, 0, 0}, {to, 0, 0}};
        // Not asking for input at the cap leaves bytes in the kernel's buffers, so TCP itself
        // slows the sender.
        if (!eof && held_bytes < kMaxHeld) fds[0].events = POLLIN;
        // The clock is read again because the front chunk may have come due since `now`. If it
        // has, only a full socket can be holding it back, so ppoll() waits for POLLOUT without a
        // timeout.
        const bool due = !held.empty() && held.front().due <= Clock::now();
        if (due) fds[1].events = POLLOUT;
        timespec wait{};
        timespec* timeout = nullptr;
        if (!held.empty() && !due) {
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
                held.front().due - Clock::now());
            // The deadline can pass between the two clock readings, and ppoll() rejects a negative
            // timeout, which would end the pump. With 12.5 ms left, tv_sec is 0 and tv_nsec
            // 12,500,000; poll() could only wait whole milliseconds.
            const long ns = std::max<long>(0, static_cast<long>(left.count()));
            wait.tv_sec = ns / 1'000'000'000;
            wait.tv_nsec = ns % 1'000'000'000;
            timeout = &wait;
        }
        if (ppoll(fds, 2, timeout, nullptr) < 0 && errno != EINTR) return;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = recv(from, buf.data(), buf.size(), 0);
            if (n > 0) {
                held.push_back(
                    {Clock::now() + delay, std::vector<char>(buf.begin(), buf.begin() + n), 0});
                held_bytes += static_cast<std::size_t>(n);
            } else if (n == 0) {
                eof = true;
            } else if (errno != EAGAIN && errno != EINTR) {
                return;
            }
        }
        if (fds[1].revents & (POLLERR | POLLHUP)) return;
    }
}

// Still a blocking socket here, so connect() returns with the outcome settled; an empty UniqueFd
// means failure.
tc::UniqueFd connect_local(std::uint16_t port) {
    tc::UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
    return fd;
}

}  // namespace

// sin_port stays 0, so the kernel picks a free port and getsockname() reads it back for port().
// The socket is already listening on return, so a caller can connect at once. Returns nullptr if
// any of the setup calls fails.
std::unique_ptr<DelayProxy> DelayProxy::start(std::uint16_t target_port,
                                              std::chrono::microseconds one_way) {
    tc::UniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener.get(), 16) != 0 ||
        getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("delay proxy");
        return nullptr;
    }
    std::unique_ptr<DelayProxy> proxy(new DelayProxy(ntohs(addr.sin_port)));
    std::thread([listener = std::move(listener), target_port, one_way]() {
        for (;;) {
            const int accepted = accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted < 0) {
                if (errno == EINTR) continue;
                return;
            }
            auto client = std::make_shared<tc::UniqueFd>(accepted);
            auto server = std::make_shared<tc::UniqueFd>(connect_local(target_port));
            // With no connection to the target, dropping the last reference to `client` closes it,
            // and the proxy goes on accepting.
            if (!*server) continue;
            set_nonblocking(client->get());
            set_nonblocking(server->get());
            // Each direction on its own thread; the sockets close once both are done.
            std::thread([client, server, one_way] {
                pump(client->get(), server->get(), one_way);
            }).detach();
            std::thread([client, server, one_way] {
                pump(server->get(), client->get(), one_way);
            }).detach();
        }
    }).detach();
    return proxy;
}

}  // namespace bench
