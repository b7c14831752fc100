/*
 * Runs one SFTP session through a spawned ssh client. open() starts the client on one end of a
 * socket pair, and handshake() settles the protocol and the request sizes before the object is
 * handed out. Requests leave through send(), replies are cut out of one shared buffer by
 * receive(), and call() joins the two into a round trip. Replies are not matched to requests by id
 * here, so the replies to pipelined reads and writes must all be taken before a method built on
 * call() is used. A failed wait or a malformed packet length goes through lost(), after which
 * send() and receive() refuse at once.
 */
#include "sftp/piped_sftp.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/error_text.h"
#include "sftp/sftp_texts.h"
#include "terminal/login_prompts.h"
#include "terminal/spawn_child.h"
#include "terminal/ssh_command_line.h"

namespace tc {
namespace {

using namespace sftp_wire;

// OpenSSH's server takes packets of up to 256 KiB; its "limits" extension says exactly how much
// data a read or a write may carry.
constexpr std::uint32_t kLargestRequest = 256 * 1024;
// ssh's last words are read only once it has ended or failed; a page of them is plenty.
constexpr std::size_t kLastWordsLimit = 4096;

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Result<Pipe> make_pipe() {
    int fds[2];
    // O_CLOEXEC keeps both descriptors out of every child; a child gets an end only through a dup2
    // in its spawn actions, as the copy does not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(sftp_texts::client_failed(os_error_text(errno)));
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// The answer goes into the building of ssh's arguments. On other processor families it is no,
// whatever the hardware can do.
bool has_aes_instructions() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("aes");
#else
    return false;
#endif
}

}  // namespace

Result<std::unique_ptr<PipedSftp>> PipedSftp::open(const ConnectionSettings& settings,
                                                   AskpassService& askpass,
                                                   const LinkTimings& timings) {
    // Milliseconds rounded up to whole seconds, and at least 1: 1500 gives (1500 + 999) / 1000 =
    // 2, 15000 gives 15, and 0 is raised to 1. Rounding down would turn anything under a second
    // into 0.
    const auto seconds = std::max<long long>(1, (timings.keepalive.count() + 999) / 1000);
    auto args =
        sftp_subsystem_arguments(settings, static_cast<int>(seconds),
                                 std::max(1, timings.missed_answers), has_aes_instructions());
    if (!args) return std::move(args).error();
    auto session = std::make_shared<AskpassSession>(SessionKey{}, StoredAnswers(settings), nullptr);
    auto env_added = askpass.enlist(session);
    if (!env_added) return std::move(env_added).error();
    // Forgotten again on every way out below but success, where the new object does it.
    struct Enlisted {
        AskpassService& service;
        std::shared_ptr<AskpassSession> session;
        bool keep = false;
        ~Enlisted() {
            if (!keep) service.forget(session);
        }
    } enlisted{askpass, session};

    // A socket rather than pipes: writing to a client that has died fails instead of raising
    // SIGPIPE.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return fail(sftp_texts::client_failed(os_error_text(errno)));
    }
    UniqueFd ours(ends[0]);
    UniqueFd theirs(ends[1]);
    auto errors = make_pipe();
    if (!errors) return std::move(errors).error();

    FileActions actions;
    // One socket end serves as both standard input and output, so packets travel both ways over
    // it. Standard error gets a pipe of its own, or the client's messages would land in the middle
    // of the packets.
    posix_spawn_file_actions_adddup2(&actions.a, theirs.get(), 0);
    posix_spawn_file_actions_adddup2(&actions.a, theirs.get(), 1);
    posix_spawn_file_actions_adddup2(&actions.a, errors->write.get(), 2);
    // Its own session, without a terminal: the client asks the password helper, never a tty.
    auto child = spawn_child("ssh", *args, *env_added, actions);
    if (!child) return std::move(child).error();

    // Set before the handshake: from here the destructor of the link forgets the session, so a
    // failed handshake forgets it once and not twice.
    enlisted.keep = true;
    std::unique_ptr<PipedSftp> link(new PipedSftp(std::move(ours), std::move(errors->read),
                                                  std::move(*child), session, askpass, timings));
    if (auto agreed = link->handshake(); !agreed) {
        // Last words exist only after lost() has run. The client's own line then says more about a
        // failed login than the link error does; a handshake that failed on a live link keeps its
        // own error.
        if (!link->dead_ || link->last_words_.empty()) return std::move(agreed).error();
        return fail(sftp_texts::client_failed(link->last_words_));
    }
    return link;
}

// Only takes over what open() prepared: nothing is sent or read until handshake().
PipedSftp::PipedSftp(UniqueFd client, UniqueFd client_errors, std::shared_ptr<ChildProcess> child,
                     std::shared_ptr<AskpassSession> askpass, AskpassService& service,
                     const LinkTimings& timings)
    : client_(std::move(client)),
      client_errors_(std::move(client_errors)),
      child_(std::move(child)),
      askpass_(std::move(askpass)),
      service_(service),
      call_timeout_ms_(static_cast<int>(timings.session.call.count())) {}

PipedSftp::~PipedSftp() {
    // End of input ends the subsystem and the client; one that is stuck is hung up.
    ::shutdown(client_.get(), SHUT_WR);
    // After lost() this is the second hang_up() on the same child, so that call has to bear being
    // repeated.
    if (dead_) child_->hang_up();
    askpass_->close();
    service_.forget(askpass_);
}

Status PipedSftp::handshake() {
    // The first packet carries the protocol version, 3, where later requests carry their id, so it
    // takes none from next_id_.
    if (auto sent = send(Packet(kInit).u32(3).finish()); !sent) return sent;
    auto reply = receive();
    if (!reply) return std::move(reply).error();
    // A version reply has no request id: what receive() took for one is the version.
    if (reply->type != kVersion) return fail(sftp_texts::protocol_broken);
    Reader r(reply->body);
    // The rest of the reply is pairs of extension name and data. Unknown names are passed over,
    // and a pair cut short ends the loop through ok().
    while (!r.empty() && r.ok()) {
        const auto name = r.str();
        const auto data = r.str();
        if (name == "posix-rename@openssh.com" && data == "1") posix_rename_ = true;
        if (name == "limits@openssh.com" && data == "1") limits_ = true;
    }
    // Without the extension the 32 KiB defaults for reads and writes stay. They also stay when the
    // server refuses the question or answers it with too few fields.
    if (!limits_) return {};
    auto answer = call(Packet(kExtended, next_id_++).str("limits@openssh.com").finish());
    if (!answer) return std::move(answer).error();
    if (answer->type != kExtendedReply) return {};
    Reader r2(answer->body);
    // Read only to step over it: the fields come in a fixed order and the reader moves one at a
    // time.
    r2.u64();  // the largest packet
    const std::uint64_t most_read = r2.u64();
    const std::uint64_t most_write = r2.u64();
    if (!r2.ok()) return {};
    // Limited before it is narrowed: a server answering 4294967296 would otherwise end up with 0
    // after the cast, and here gets 262144. A smaller answer such as 261120 is kept as it is.
    const auto bounded = [](std::uint64_t most) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(most, kLargestRequest));
    };
    // A zero is not taken as a size, as no request could carry data then; the default stays.
    if (most_read > 0) max_read_ = bounded(most_read);
    if (most_write > 0) max_write_ = bounded(most_write);
    return {};
}

// Runs once per link, since send() and receive() check dead_ before anything else. The client is
// hung up before its messages are read, so that it is not still at work while they are collected.
// `how` is used only when the client said nothing.
Error PipedSftp::lost(std::string_view how) {
    dead_ = true;
    child_->hang_up();
    last_words_ = client_last_words();
    return Error::text(
        sftp_texts::link_dead_during(last_words_.empty() ? std::string(how) : last_words_));
}

std::string PipedSftp::client_last_words() {
    // The client may still be writing them: give it a moment once it is hung up.
    std::string all;
    pollfd p{client_errors_.get(), POLLIN, 0};
    // Ends at the end of the pipe, after 200 ms of silence, or once the limit is reached. The size
    // is checked before each read, so up to 4095 + 512 bytes can be gathered.
    while (all.size() < kLastWordsLimit && ::poll(&p, 1, 200) > 0) {
        char buf[512];
        const ssize_t n = ::read(client_errors_.get(), buf, sizeof buf);
        if (n <= 0) break;
        all.append(buf, static_cast<std::size_t>(n));
    }
    while (!all.empty() && (all.back() == '\n' || all.back() == '\r')) all.pop_back();
    // Only the last line is kept: "first\r\nsecond\r\n" has lost its final line end by now and
    // gives "second". Text with no line break is taken whole.
    const auto line_at = all.find_last_of('\n');
    std::string last = line_at == std::string::npos ? all : all.substr(line_at + 1);
    while (!last.empty() && last.back() == '\r') last.pop_back();
    return last;
}

// Sends the whole packet or gives up the link. Half a packet cannot be taken back, and the server
// would read the next request as the rest of it.
Status PipedSftp::send(std::string packet) {
    if (dead_) return fail(sftp_texts::link_dead);
    std::string_view left = packet;
    while (!left.empty()) {
        pollfd p{client_.get(), POLLOUT, 0};
        const int ready = ::poll(&p, 1, call_timeout_ms_);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return lost(sftp_texts::no_answer);
        const ssize_t n = ::send(client_.get(), left.data(), left.size(), MSG_NOSIGNAL);
        if (n < 0) {
            // Nothing was taken from `left`, so the same bytes are tried again after another poll.
            if (errno == EINTR || errno == EAGAIN) continue;
            return lost(os_error_text(errno));
        }
        // The socket may accept only part of the packet; the loop goes on with the rest.
        left.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<PipedSftp::Reply> PipedSftp::receive() {
    if (dead_) return fail(sftp_texts::link_dead);
    // Made on the first receive, with 532480 bytes. The largest packet let through below takes 4 +
    // 266240, so with the unread bytes moved to the front there is always room to read more. A
    // read into no room would return 0 and look like a closed link.
    if (in_.empty()) in_.resize(2 * (kLargestRequest + 4096));
    for (;;) {
        const std::size_t have = in_end_ - in_at_;
        if (have >= 4) {
            const auto* b = reinterpret_cast<const std::uint8_t*>(in_.data() + in_at_);
            // The length comes with its highest byte first: 0, 0, 0, 17 is 17. It does not count
            // its own four bytes.
            const std::uint32_t length = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                                         (std::uint32_t{b[2]} << 8) | b[3];
            // The lower bound covers the type byte and the four-byte id; below it, length - 5
            // would wrap around to a huge body. The upper bound keeps the packet within the
            // buffer.
            if (length < 5 || length > kLargestRequest + 4096) {
                return lost(sftp_texts::protocol_broken);
            }
            if (have >= 4 + length) {
                Reader r(std::string_view(in_.data() + in_at_ + 4, length));
                Reply reply;
                reply.type = static_cast<Type>(r.u8());
                reply.id = r.u32();
                // The body starts after 4 bytes of length, 1 of type and 4 of id. With a length of
                // 17 it has 12 bytes, and the packet takes 21 in the buffer.
                reply.body = std::string_view(in_.data() + in_at_ + 9, length - 5);
                // Packets that arrived in the same read stay behind this point, and the next calls
                // return them without touching the socket.
                in_at_ += 4 + length;
                return reply;
            }
        }
        // Room for the rest of the packet: what is left moves to the front.
        if (in_at_ > 0) {
            // The two ranges can overlap, hence memmove. This move, and the reads after it,
            // overwrite the body of the reply returned before.
            std::memmove(in_.data(), in_.data() + in_at_, have);
            in_at_ = 0;
            in_end_ = have;
        }
        pollfd p{client_.get(), POLLIN, 0};
        // The limit applies to each wait for more bytes, not to the packet as a whole: a slow
        // packet is fine as long as something keeps coming.
        const int ready = ::poll(&p, 1, call_timeout_ms_);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return lost(sftp_texts::no_answer);
        const ssize_t n = ::read(client_.get(), in_.data() + in_end_, in_.size() - in_end_);
        if (n == 0) return lost(sftp_texts::link_closed);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return lost(os_error_text(errno));
        }
        in_end_ += static_cast<std::size_t>(n);
    }
}

// An error from here means the link is dead. A refusal by the server is an ordinary reply, which
// the caller has to look at.
Result<PipedSftp::Reply> PipedSftp::call(std::string packet) {
    if (auto sent = send(std::move(packet)); !sent) return std::move(sent).error();
    return receive();
}

Status PipedSftp::status_of(const Reply& reply) {
    if (reply.type != kStatus) return fail(sftp_texts::protocol_broken);
    Reader r(reply.body);
    const std::uint32_t code = r.u32();
    const auto message = r.str();
    if (code == kOk) return {};
    return fail(sftp_texts::status_error(code, message));
}

Result<std::string> PipedSftp::open_file(std::string_view path, std::uint32_t flags,
                                         const Attributes& create) {
    auto reply = call(Packet(kOpen, next_id_++).str(path).u32(flags).attrs(create).finish());
    if (!reply) return std::move(reply).error();
    if (reply->type != kHandle) {
        // Anything but a handle should be a status giving the reason. A status of success brings
        // no handle to work with, so it counts as a broken protocol.
        if (auto st = status_of(*reply); !st) return std::move(st).error();
        return fail(sftp_texts::protocol_broken);
    }
    Reader r(reply->body);
    // Copied out of the receive buffer, because the handle has to outlive the next reply.
    std::string handle(r.str());
    if (!r.ok()) return fail(sftp_texts::protocol_broken);
    return handle;
}

Status PipedSftp::close_file(std::string_view handle) {
    auto reply = call(Packet(kClose, next_id_++).str(handle).finish());
    if (!reply) return std::move(reply).error();
    return status_of(*reply);
}

namespace {

// Shared by fstat() and lstat(). As with opening a file, a success status in place of the
// attributes is an error.
Result<Attributes> attributes_of(const PipedSftp::Reply& reply) {
    if (reply.type != kAttrs) {
        if (auto st = PipedSftp::status_of(reply); !st) return std::move(st).error();
        return fail(sftp_texts::protocol_broken);
    }
    Reader r(reply.body);
    Attributes a = r.attrs();
    if (!r.ok()) return fail(sftp_texts::protocol_broken);
    return a;
}

}  // namespace

Result<Attributes> PipedSftp::fstat(std::string_view handle) {
    auto reply = call(Packet(kFstat, next_id_++).str(handle).finish());
    if (!reply) return std::move(reply).error();
    return attributes_of(*reply);
}

Result<Attributes> PipedSftp::lstat(std::string_view path) {
    auto reply = call(Packet(kLstat, next_id_++).str(path).finish());
    if (!reply) return std::move(reply).error();
    return attributes_of(*reply);
}

Status PipedSftp::fsetstat(std::string_view handle, const Attributes& attrs) {
    auto reply = call(Packet(kFsetstat, next_id_++).str(handle).attrs(attrs).finish());
    if (!reply) return std::move(reply).error();
    return status_of(*reply);
}

Status PipedSftp::remove(std::string_view path) {
    auto reply = call(Packet(kRemove, next_id_++).str(path).finish());
    if (!reply) return std::move(reply).error();
    return status_of(*reply);
}

Status PipedSftp::rename(std::string_view from, std::string_view to) {
    auto reply = call(Packet(kRename, next_id_++).str(from).str(to).finish());
    if (!reply) return std::move(reply).error();
    return status_of(*reply);
}

Status PipedSftp::posix_rename(std::string_view from, std::string_view to) {
    // posix_rename_ is not checked here: callers ask has_posix_rename() first.
    auto reply = call(
        Packet(kExtended, next_id_++).str("posix-rename@openssh.com").str(from).str(to).finish());
    if (!reply) return std::move(reply).error();
    return status_of(*reply);
}

// Returns once the request is sent, with the id its reply will carry. The length goes out as
// given, so staying within max_read() is up to the caller.
Result<std::uint32_t> PipedSftp::send_read(std::string_view handle, std::uint64_t offset,
                                           std::uint32_t length) {
    const std::uint32_t id = next_id_++;
    if (auto sent = send(Packet(kRead, id).str(handle).u64(offset).u32(length).finish()); !sent) {
        return std::move(sent).error();
    }
    return id;
}

// The data is copied into the packet, so the caller may reuse its buffer on return. Whether the
// write worked is known only from the status reply, taken with receive() and read with
// status_of().
Result<std::uint32_t> PipedSftp::send_write(std::string_view handle, std::uint64_t offset,
                                            std::string_view data) {
    const std::uint32_t id = next_id_++;
    if (auto sent = send(Packet(kWrite, id).str(handle).u64(offset).str(data).finish()); !sent) {
        return std::move(sent).error();
    }
    return id;
}

}  // namespace tc
