#include "ssh/tunnel_forward.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

#include "common/detached_thread.h"

namespace tc {
namespace {

// Bytes taken from one side and not yet given to the other.
struct Pending {
    std::vector<char> buf = std::vector<char>(256 * 1024);
    std::size_t begin = 0;
    std::size_t end = 0;

    bool empty() const { return begin == end; }
    void consumed(std::size_t n) { begin += n; }
    void filled(std::size_t n) {
        begin = 0;
        end = n;
    }
};

bool would_block(int err) {
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

// Both directions in one thread. libssh2 sessions are not thread-safe, and a lock shared by two
// copying threads deadlocks in blocking mode; so the jump session runs non-blocking, every call
// that cannot go on says so at once, and the thread sleeps in poll() only when neither direction
// can move. Neither direction waits for the other: each has its own buffer.
//
// One rule of libssh2 shapes the loop: a call that stopped half-way through sending a packet
// (EAGAIN with the outbound direction blocked) must be repeated before any other call sends;
// another packet meanwhile fails with LIBSSH2_ERROR_BAD_USE. A channel read sends too (window
// adjustments), so after such a stop only the stopped call is made until it goes through.
class Pump {
  public:
    Pump(int local, LIBSSH2_SESSION* session, int session_socket, LIBSSH2_CHANNEL* channel)
        : local_(local), session_(session), session_socket_(session_socket), channel_(channel) {}

    // Returns when the local peer has closed its end, or when either side failed.
    void run() {
        for (;;) {
            moved_ = false;
            if (!to_channel()) return;
            if (local_eof_ && up_.empty() && half_sent_ == HalfSent::none) return;
            if (!to_local()) return;
            if (!moved_ && !wait()) return;
        }
    }

    // After run(): tells the far side that nothing more comes. Blocking mode from here on.
    void finish() {
        libssh2_session_set_blocking(session_, 1);
        if (half_sent_ == HalfSent::none) libssh2_channel_send_eof(channel_);
    }

  private:
    enum class HalfSent { none, write, read };

    // Notes whether a call that returned EAGAIN left a packet half-sent.
    void stopped(HalfSent call) {
        if (libssh2_session_block_directions(session_) & LIBSSH2_SESSION_BLOCK_OUTBOUND) {
            half_sent_ = call;
        } else if (half_sent_ == call) {
            half_sent_ = HalfSent::none;
        }
    }

    // Local → channel. A channel write can also take in packets waiting on the socket, data for
    // the other direction included, so the read from the channel comes after it.
    bool to_channel() {
        if (!local_eof_ && up_.empty()) {
            const ssize_t n = recv(local_, up_.buf.data(), up_.buf.size(), 0);
            if (n > 0) {
                up_.filled(static_cast<std::size_t>(n));
                moved_ = true;
            } else if (n == 0) {
                local_eof_ = true;
                moved_ = true;
            } else if (!would_block(errno)) {
                return false;
            }
        }
        if (!up_.empty() && half_sent_ != HalfSent::read) {
            const ssize_t n =
                libssh2_channel_write(channel_, up_.buf.data() + up_.begin, up_.end - up_.begin);
            if (n == LIBSSH2_ERROR_EAGAIN) {
                stopped(HalfSent::write);
            } else if (n < 0) {
                return false;
            } else {
                // 0: the far side's window is full; its adjustment comes with incoming packets.
                half_sent_ = HalfSent::none;
                up_.consumed(static_cast<std::size_t>(n));
                moved_ = moved_ || n > 0;
            }
        }
        return true;
    }

    // Channel → local.
    bool to_local() {
        if (!channel_eof_ && down_.empty() && half_sent_ != HalfSent::write) {
            const ssize_t n = libssh2_channel_read(channel_, down_.buf.data(), down_.buf.size());
            if (n == LIBSSH2_ERROR_EAGAIN) {
                stopped(HalfSent::read);
            } else if (n < 0) {
                return false;
            } else {
                half_sent_ = HalfSent::none;
                if (n > 0) {
                    down_.filled(static_cast<std::size_t>(n));
                    moved_ = true;
                } else if (libssh2_channel_eof(channel_)) {
                    channel_eof_ = true;
                    moved_ = true;
                }
            }
        }
        if (!down_.empty()) {
            const ssize_t n =
                send(local_, down_.buf.data() + down_.begin, down_.end - down_.begin, MSG_NOSIGNAL);
            if (n > 0) {
                down_.consumed(static_cast<std::size_t>(n));
                moved_ = true;
            } else if (n < 0 && !would_block(errno)) {
                return false;
            }
        }
        if (channel_eof_ && down_.empty() && !local_shut_) {
            shutdown(local_, SHUT_WR);
            local_shut_ = true;
        }
        return true;
    }

    // Sleeps until one of the sockets can serve a direction that is waiting for it, or the local
    // peer hangs up. The session socket is watched only while a channel call is waiting: watching
    // it while the local side is the bottleneck would wake us for data we are not ready to take.
    bool wait() {
        pollfd fds[2] = {{local_, 0, 0}, {session_socket_, 0, 0}};
        if (!local_eof_ && up_.empty()) fds[0].events |= POLLIN;
        if (!down_.empty()) fds[0].events |= POLLOUT;
        const bool channel_read_waits = !channel_eof_ && down_.empty();
        const bool channel_write_waits = !up_.empty();
        if (half_sent_ != HalfSent::none) {
            fds[1].events = POLLOUT;
        } else if (channel_read_waits || channel_write_waits) {
            // Incoming packets also carry the window adjustments a full write waits for.
            fds[1].events = POLLIN;
        }
        for (;;) {
            const int n = poll(fds, 2, -1);
            if (n < 0) {
                if (errno != EINTR) return false;
                continue;
            }
            // The local session is gone (it closes its end when it gives up on a silent
            // server), even while we were not watching that socket: nothing more to carry.
            if (fds[0].revents & POLLERR) return false;
            if ((fds[0].revents & POLLHUP) && !local_shut_) return false;
            return true;
        }
    }

    const int local_;
    LIBSSH2_SESSION* const session_;
    const int session_socket_;
    LIBSSH2_CHANNEL* const channel_;
    Pending up_;
    Pending down_;
    HalfSent half_sent_ = HalfSent::none;
    bool local_eof_ = false;
    bool channel_eof_ = false;
    bool local_shut_ = false;
    bool moved_ = false;
};

void forward(UniqueFd local, SshSession jump, const std::string& host, std::uint16_t port) {
    LIBSSH2_SESSION* session = jump.get();
    ChannelHandle channel(
        libssh2_channel_direct_tcpip_ex(session, host.c_str(), port, "127.0.0.1", 0));
    if (!channel) return;
    fcntl(local.get(), F_SETFL, fcntl(local.get(), F_GETFL) | O_NONBLOCK);
    libssh2_session_set_blocking(session, 0);
    Pump pump(local.get(), session, jump.socket(), channel.get());
    pump.run();
    // The local end goes first, so the session on its other end learns at once that the tunnel
    // is gone; closing the channel waits for the jump host's answer.
    local.reset();
    pump.finish();
}

}  // namespace

void start_sftp_tunnel_forward(UniqueFd local, SshSession jump, std::string host,
                               std::uint16_t port) {
    start_detached_thread("tc-ssh-forward", [local = std::move(local), jump = std::move(jump),
                                             host = std::move(host), port]() mutable {
        forward(std::move(local), std::move(jump), host, port);
    });
}

}  // namespace tc
