// A second connection to the same server for the transfer worker, made the first time a large
// download asks for one and kept for the next while the worker lives.
//
// libssh2 decrypts on the thread that reads, 16 bytes per cipher call, so one connection is held
// to what one core can decrypt; a large file fetched as two ranges at once, one per connection
// and thread, uses both cores the way OpenSSH's client does with its two processes.
#pragma once

#include <functional>
#include <optional>

#include "common/result.h"
#include "ssh/libssh2_handles.h"

namespace tc {

class SpareLink {
  public:
    using Maker = std::function<Result<SshSession>()>;

    explicit SpareLink(Maker make) : make_(std::move(make)) {}

    // The session, made now when there is none; null when it cannot be made. A failure is not
    // an error of the transfer: the download then runs over the one connection.
    LIBSSH2_SESSION* get() {
        if (!session_) {
            auto made = make_();
            if (!made) return nullptr;
            session_.emplace(std::move(*made));
        }
        return session_->get();
    }

    // Forgets the session after something failed on it; the next get() makes another.
    void drop() { session_.reset(); }

  private:
    Maker make_;
    std::optional<SshSession> session_;
};

}  // namespace tc
