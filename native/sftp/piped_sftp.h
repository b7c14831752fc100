// An SFTP session spoken over the standard input and output of the system SSH client
// (`ssh -s ... sftp`), for the transfer connection.
//
// OpenSSH's client encrypts in its own process, with the ciphers it prefers, while this program
// frames requests and moves file bytes: the work is split over two processes the way OpenSSH's
// own `sftp` splits it. The login, the jump host and the host-key check are the terminals' (the
// same arguments, known-hosts file and stored passwords); a prompt no stored password answers
// fails the login at once, as there is no page to ask.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/unique_fd.h"
#include "sftp/sftp_wire.h"
#include "sftp/sftp_worker.h"
#include "ssh/connection_settings.h"
#include "terminal/askpass_service.h"
#include "terminal/child_process.h"

namespace tc {

class PipedSftp {
  public:
    // A reply read by receive(): its type, request id and what follows the id, which stays
    // valid until the next receive().
    struct Reply {
        sftp_wire::Type type;
        std::uint32_t id;
        std::string_view body;
    };

    // Starts the client, logs in and agrees on the protocol version. `timings.session.call`
    // bounds every wait for the server; the client's own keep-alives follow `timings.keepalive`
    // and `timings.missed_answers`.
    static Result<std::unique_ptr<PipedSftp>> open(const ConnectionSettings& settings,
                                                   AskpassService& askpass,
                                                   const LinkTimings& timings);
    PipedSftp(const PipedSftp&) = delete;
    PipedSftp& operator=(const PipedSftp&) = delete;
    // Closes the client's input, which ends it, and reaps it.
    ~PipedSftp();

    // Whether the link failed: the client ended, or the server left a wait unanswered. Nothing
    // more can be asked then.
    bool dead() const { return dead_; }

    // Requests answered by a status, a handle or attributes, one round trip each.
    Result<std::string> open_file(std::string_view path, std::uint32_t flags,
                                  const sftp_wire::Attributes& create);
    Status close_file(std::string_view handle);
    Result<sftp_wire::Attributes> fstat(std::string_view handle);
    Result<sftp_wire::Attributes> lstat(std::string_view path);
    Status fsetstat(std::string_view handle, const sftp_wire::Attributes& attrs);
    Status remove(std::string_view path);
    // Refused by OpenSSH's server when `to` exists.
    Status rename(std::string_view from, std::string_view to);
    // Replaces `to` at once; only where the server offers posix-rename@openssh.com.
    bool has_posix_rename() const { return posix_rename_; }
    Status posix_rename(std::string_view from, std::string_view to);

    // Pipelined reading and writing: send requests, then take their replies in order.
    Result<std::uint32_t> send_read(std::string_view handle, std::uint64_t offset,
                                    std::uint32_t length);
    Result<std::uint32_t> send_write(std::string_view handle, std::uint64_t offset,
                                     std::string_view data);
    Result<Reply> receive();
    // The largest read and write a request may carry on this server.
    std::uint32_t max_read() const { return max_read_; }
    std::uint32_t max_write() const { return max_write_; }

    // The error of a status reply ("[SFTP(<code>)] <message>"), or success for status 0.
    static Status status_of(const Reply& reply);

  private:
    PipedSftp(UniqueFd client, UniqueFd client_errors, std::shared_ptr<ChildProcess> child,
              std::shared_ptr<AskpassSession> askpass, AskpassService& service,
              const LinkTimings& timings);

    Status handshake();
    Status send(std::string packet);
    Result<Reply> call(std::string packet);
    // The link is gone: stops the client and gives the reason for the command that found out.
    Error lost(std::string_view how);
    std::string client_last_words();

    UniqueFd client_;  // the client's standard input and output
    UniqueFd client_errors_;
    std::shared_ptr<ChildProcess> child_;
    std::shared_ptr<AskpassSession> askpass_;
    AskpassService& service_;
    const int call_timeout_ms_;
    std::uint32_t next_id_ = 1;
    std::uint32_t max_read_ = 32 * 1024;
    std::uint32_t max_write_ = 32 * 1024;
    bool posix_rename_ = false;
    bool limits_ = false;
    bool dead_ = false;
    std::string last_words_;  // the client's, once the link is lost
    std::vector<char> in_;    // what the client wrote: [in_at_, in_end_) is not read yet
    std::size_t in_at_ = 0;
    std::size_t in_end_ = 0;
};

}  // namespace tc
