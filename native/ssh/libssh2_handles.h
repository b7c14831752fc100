// Owners of libssh2's handles. Sessions are in blocking mode whenever a handle is released, so
// releasing never stops half-way with "try again".
#pragma once

#include <libssh2.h>
#include <sys/socket.h>

#include <memory>

#include "common/unique_fd.h"

namespace tc {

// libssh2_init, once per process, before the first session of any thread.
void ensure_libssh2_initialised();

struct SessionFree {
    void operator()(LIBSSH2_SESSION* s) const noexcept { libssh2_session_free(s); }
};
struct ChannelFree {
    void operator()(LIBSSH2_CHANNEL* c) const noexcept { libssh2_channel_free(c); }
};

// A session that has not finished its handshake: freed without a goodbye.
using SessionHandle = std::unique_ptr<LIBSSH2_SESSION, SessionFree>;
using ChannelHandle = std::unique_ptr<LIBSSH2_CHANNEL, ChannelFree>;

// A session that finished its handshake, with the socket it runs on. Released, it says goodbye
// to the server and then closes the socket.
class SshSession {
  public:
    SshSession(UniqueFd socket, SessionHandle session)
        : socket_(std::move(socket)), session_(std::move(session)) {}
    SshSession(SshSession&&) noexcept = default;
    SshSession& operator=(SshSession&& other) noexcept {
        if (this != &other) {
            close();
            session_ = std::move(other.session_);
            socket_ = std::move(other.socket_);
        }
        return *this;
    }
    ~SshSession() { close(); }

    LIBSSH2_SESSION* get() const { return session_.get(); }
    int socket() const { return socket_.get(); }

  private:
    void close() noexcept {
        if (session_) {
            // After a call waited out its time-out the server will not answer the goodbye
            // either; and libssh2 gives up freeing a session (and leaks it) when closing its
            // channels waits out the time-out again. With the socket shut down both fail at once.
            if (libssh2_session_last_errno(session_.get()) == LIBSSH2_ERROR_TIMEOUT) {
                shutdown(socket_.get(), SHUT_RDWR);
            }
            libssh2_session_set_blocking(session_.get(), 1);
            libssh2_session_disconnect(session_.get(), "closed by the client");
            session_.reset();
        }
        socket_.reset();
    }

    // Declared first so that it is closed last.
    UniqueFd socket_;
    SessionHandle session_;
};

}  // namespace tc
