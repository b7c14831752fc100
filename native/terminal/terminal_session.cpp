#include "terminal/terminal_session.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/detached_thread.h"
#include "common/error_text.h"
#include "terminal/ssh_command_line.h"
#include "terminal/utf8_stream.h"

namespace tc {
namespace {

// Under a flood the pseudo-terminal holds more than a few kilobytes; one read takes what it has.
constexpr std::size_t kReadBytes = 65536;

// How long the terminal must stay quiet after the child's end before the end is reported.
constexpr int kQuietAfterEndMs = 100;

// The client's own failure status: it could not connect, log in, or keep the connection.
constexpr int kClientFailure = 255;

// Looks for the remote start command's announcement in the output, also when a read cuts it.
class LoginMarkWatcher {
  public:
    explicit LoginMarkWatcher(bool watching) : seen_(!watching) {}
    bool seen() const { return seen_; }
    void feed(std::string_view text) {
        if (seen_) return;
        tail_.append(text);
        if (tail_.find(kLoggedInMark) != std::string::npos) {
            seen_ = true;
            tail_.clear();
            return;
        }
        if (tail_.size() >= kLoggedInMark.size())
            tail_.erase(0, tail_.size() - kLoggedInMark.size() + 1);
    }

  private:
    bool seen_;
    std::string tail_;
};

SessionEnd end_of(SessionKind kind, int status, bool logged_in) {
    if (kind == SessionKind::local_shell) return SessionEnd::closed;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != kClientFailure) return SessionEnd::closed;
    return logged_in ? SessionEnd::dropped : SessionEnd::failed;
}

// Waits for the child's end; false when the session is let go first.
bool wait_for_child(SessionControl& control) {
    pollfd fds[2] = {{control.ended_fd(), POLLIN, 0}, {control.stop_fd(), POLLIN, 0}};
    while (poll(fds, 2, -1) < 0) {
        if (errno != EINTR) return false;
    }
    return fds[1].revents == 0;
}

// Output goes to the events as it is read: the events queue merges what piles up. The end is
// reported after the last output: once the child has ended, the reader reads on until the
// terminal is empty (a program the child left behind may keep it open).
void run_reader(SessionKey id, SessionKind kind, PtyMaster& pty, SessionControl& control,
                TerminalEvents& events) {
    const auto report = [&](const std::string& text, std::size_t units) {
        control.report_if_held([&] { events.output(id, text, units); });
    };
    Utf8Stream utf8;
    LoginMarkWatcher login(kind == SessionKind::ssh_client);
    char buf[kReadBytes];
    pollfd fds[3] = {
        {pty.fd(), POLLIN, 0}, {control.stop_fd(), POLLIN, 0}, {control.ended_fd(), POLLIN, 0}};
    bool child_ended = false;
    for (;;) {
        if (!control.credit().wait_for_room()) return;
        // Read first and sleep only when there is nothing: under a flood every read is full,
        // and the poll would only cost a second system call per read.
        const ssize_t n = read(pty.fd(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // What the child wrote last may reach this side a moment after its end.
            const int patience = child_ended ? kQuietAfterEndMs : -1;
            const int ready = poll(fds, 3, patience);
            if (ready < 0 && errno != EINTR) break;
            if (ready == 0) break;
            if (fds[1].revents != 0) return;
            if (fds[2].revents != 0) {
                child_ended = true;
                fds[2].fd = -1;
            }
            continue;
        }
        // End of stream, or EIO once the terminal side is closed.
        if (n <= 0) break;
        const std::string text = utf8.decode(std::string_view(buf, static_cast<std::size_t>(n)));
        login.feed(text);
        if (!text.empty()) {
            const std::size_t units = utf16_length(text);
            control.credit().produced(units);
            report(text, units);
        }
    }
    if (const std::string tail = utf8.finish(); !tail.empty()) report(tail, utf16_length(tail));
    if (!wait_for_child(control)) return;
    const SessionEnd end = end_of(kind, control.exit_status(), login.seen());
    control.report_if_held([&] { events.disconnected(id, end); });
}

}  // namespace

Result<std::shared_ptr<SessionControl>> SessionControl::create() {
    UniqueFd stop(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    UniqueFd ended(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop || !ended) return fail(os_error_text(errno));
    return std::make_shared<SessionControl>(std::move(stop), std::move(ended));
}

void SessionControl::discard() {
    {
        std::lock_guard lock(report_m_);
        discarded_ = true;
    }
    credit_.stop();
    const std::uint64_t one = 1;
    (void)!write(stop_.get(), &one, sizeof one);
}

void SessionControl::child_ended(int status) {
    status_.store(status);
    const std::uint64_t one = 1;
    (void)!write(ended_.get(), &one, sizeof one);
}

void start_session_threads(SessionKey id, SessionKind kind, std::shared_ptr<PtyMaster> pty,
                           std::shared_ptr<ChildProcess> child,
                           std::shared_ptr<SessionControl> control,
                           std::shared_ptr<TerminalEvents> events) {
    start_detached_thread("tc-pty-reader", [id, kind, pty = std::move(pty), control, events] {
        run_reader(id, kind, *pty, *control, *events);
    });
    start_detached_thread("tc-pty-exit", [child = std::move(child), control] {
        control->child_ended(child->wait());
    });
}

}  // namespace tc
