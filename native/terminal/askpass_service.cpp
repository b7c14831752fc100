/*
 * Answers password prompts that helper processes bring over a Unix socket. start() makes the
 * folder, the link and the listening socket, and the constructor then starts one thread that takes
 * connections one after another. A request carries a secret, a role and the prompt text; the
 * secret picks the session that enlist() put in the map, and that session takes over the
 * connection. The lock guards the map, which the thread shares with the callers of enlist() and
 * forget().
 */
#include "terminal/askpass_service.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/fd_io.h"
#include "common/random_hex.h"
#include "terminal/askpass_protocol.h"
#include "terminal/terminal_texts.h"

namespace tc {
namespace {

// A helper that connects and then says nothing must not hold the others up.
constexpr timeval kRequestPatience{2, 0};

std::string socket_path(const std::string& folder) {
    return folder + "/socket";
}
std::string link_path(const std::string& folder) {
    return folder + "/" + std::string(askpass::kLinkName);
}

// rmdir() takes only an empty folder, so both entries go first. Errors are ignored, which lets
// start() call this before the link or the socket exists.
void remove_folder(const std::string& folder) {
    unlink(socket_path(folder).c_str());
    unlink(link_path(folder).c_str());
    rmdir(folder.c_str());
}

// Reads the whole request; empty when it is malformed or too long.
std::string read_request(int fd) {
    std::string request;
    if (read_all(fd, request, askpass::kMaxRequestBytes) != 0) return {};
    return request;
}

}  // namespace

Result<std::unique_ptr<AskpassService>> AskpassService::start(const std::string& program) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string pattern = std::string(runtime && *runtime ? runtime : "/tmp") + "/tidecrest-XXXXXX";
    // mkdtemp makes the folder 0700.
    if (!mkdtemp(pattern.data())) return fail(terminal_texts::askpass_failed(errno));
    const std::string folder = pattern;
    // The error number is passed in, and so read before remove_folder() runs: its own calls may
    // overwrite errno.
    const auto undo = [&](int err) {
        remove_folder(folder);
        return fail(terminal_texts::askpass_failed(err));
    };
    if (symlink(program.c_str(), link_path(folder).c_str()) != 0) return undo(errno);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket_path(folder);
    // The terminating NUL must fit as well: with the 108 bytes Linux gives sun_path, a path of 107
    // is accepted and one of 108 refused.
    if (path.size() >= sizeof address.sun_path) return undo(ENAMETOOLONG);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Non-blocking, so that accept4() cannot hang when a client has gone again between poll() and
    // the accept.
    UniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener) return undo(errno);
    // The folder already keeps others out; the socket's own mode says so again.
    const mode_t old_mask = umask(0177);
    const int bound =
        bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // The mask belongs to the whole process, so it is put back before the result is looked at, on
    // failure too.
    umask(old_mask);
    if (bound != 0 || listen(listener.get(), 16) != 0) return undo(errno);
    UniqueFd stop(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop) return undo(errno);
    return std::make_unique<AskpassService>(folder, std::move(listener), std::move(stop));
}

AskpassService::AskpassService(std::string folder, UniqueFd listener, UniqueFd stop)
    : folder_(std::move(folder)), listener_(std::move(listener)), stop_(std::move(stop)) {
    thread_ = std::thread([this] { serve(); });
    // Named before the constructor returns, so that it is counted among ours from the start.
    pthread_setname_np(thread_.native_handle(), "tc-askpass");
}

AskpassService::~AskpassService() {
    // An eventfd takes an 8-byte count; a count above zero makes it readable, which wakes the
    // poll() in serve().
    const std::uint64_t one = 1;
    (void)!write(stop_.get(), &one, sizeof one);
    // The thread uses the descriptors, the lock and the map, so it must have ended before the
    // members are destroyed.
    thread_.join();
    remove_folder(folder_);
}

Result<std::vector<std::string>> AskpassService::enlist(std::shared_ptr<AskpassSession> session) {
    auto secret = random_hex(askpass::kSecretBytes);
    if (!secret) return fail(terminal_texts::askpass_failed(errno));
    {
        std::lock_guard lock(m_);
        sessions_.emplace(*secret, std::move(session));
    }
    return std::vector<std::string>{
        "SSH_ASKPASS=" + link_path(folder_),
        "SSH_ASKPASS_REQUIRE=force",
        std::string(askpass::kSocketEnv) + "=" + socket_path(folder_),
        std::string(askpass::kSecretEnv) + "=" + *secret,
    };
}

// A handle() that has already copied the pointer can still reach the session, so a session in use
// is closed before it is forgotten.
void AskpassService::forget(const std::shared_ptr<AskpassSession>& session) {
    std::lock_guard lock(m_);
    std::erase_if(sessions_, [&](const auto& item) { return item.second == session; });
}

void AskpassService::serve() {
    pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        // Tested before the listener: when both are ready, stopping wins over another connection.
        if (fds[1].revents != 0) return;
        if (fds[0].revents == 0) continue;
        UniqueFd connection(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection) handle(std::move(connection));
    }
}

void AskpassService::handle(UniqueFd connection) {
    // Only our own user's processes get an answer, whatever the folder's mode.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        peer.uid != getuid()) {
        return;
    }
    setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &kRequestPatience,
               sizeof kRequestPatience);
    const std::string request = read_request(connection.get());
    // The layout is secret, NUL, role, NUL, prompt. For "ab", "r" and "hi" the size is 7, first is
    // 2 and second is 4, so the role has 1 byte and the prompt 2.
    const auto first = request.find('\0');
    const auto second = first == std::string::npos ? first : request.find('\0', first + 1);
    if (second == std::string::npos) return;
    const std::string secret = request.substr(0, first);
    const std::string_view role(request.data() + first + 1, second - first - 1);
    const std::string_view prompt(request.data() + second + 1, request.size() - second - 1);

    std::shared_ptr<AskpassSession> session;
    {
        std::lock_guard lock(m_);
        auto it = sessions_.find(secret);
        if (it == sessions_.end()) return;
        // The copy keeps the session alive after the lock is released, so prompt() can send or
        // wait for its own lock without holding up enlist() and forget().
        session = it->second;
    }
    session->prompt(role == askpass::kJumpRole ? PromptRole::jump : PromptRole::server, prompt,
                    std::move(connection));
}

}  // namespace tc
