#include "ssh/terminal_session.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "common/detached_thread.h"
#include "common/error_text.h"
#include "ssh/utf8_stream.h"

namespace tc {
namespace {

// Under a flood the pseudo-terminal holds more than a few kilobytes; one read takes what it has.
constexpr std::size_t kReadBytes = 65536;

void report_end(SessionKey id, SessionControl& control, TerminalEvents& events) {
    if (control.mark_closed()) control.report_if_held([&] { events.disconnected(id); });
}

// Output goes to the events as it is read: the events queue merges what piles up.
void run_reader(SessionKey id, PtyMaster& pty, SessionControl& control, PromptWatcher& prompts,
                TerminalEvents& events) {
    const auto report = [&](const std::string& text, std::size_t units) {
        control.report_if_held([&] { events.output(id, text, units); });
    };
    Utf8Stream utf8;
    char buf[kReadBytes];
    pollfd fds[2] = {{pty.fd(), POLLIN, 0}, {control.stop_fd(), POLLIN, 0}};
    bool discarded = false;
    for (;;) {
        if (!control.credit().wait_for_room()) {
            discarded = true;
            break;
        }
        // Read first and sleep only when there is nothing: under a flood every read is full,
        // and the poll would only cost a second system call per read.
        const ssize_t n = read(pty.fd(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
            if (fds[1].revents != 0) {
                discarded = true;
                break;
            }
            continue;
        }
        // End of stream, or EIO once the terminal side is closed.
        if (n <= 0) break;
        const std::string text = utf8.decode(std::string_view(buf, static_cast<std::size_t>(n)));
        if (prompts.watching()) {
            // The prompt is shown; the answer is not echoed by the terminal.
            if (auto answer = prompts.feed(text)) (void)pty.write_all(*answer, nullptr);
        }
        if (!text.empty()) {
            const std::size_t units = utf16_length(text);
            control.credit().produced(units);
            report(text, units);
        }
    }
    if (!discarded) {
        if (const std::string tail = utf8.finish(); !tail.empty()) report(tail, utf16_length(tail));
    }
    report_end(id, control, events);
}

}  // namespace

Result<std::shared_ptr<SessionControl>> SessionControl::create() {
    UniqueFd stop(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop) return fail(os_error_text(errno));
    return std::make_shared<SessionControl>(std::move(stop));
}

void SessionControl::discard() {
    {
        std::lock_guard lock(report_m_);
        discarded_ = true;
    }
    closed_.store(true);
    credit_.stop();
    const std::uint64_t one = 1;
    (void)!write(stop_.get(), &one, sizeof one);
}

void start_session_threads(SessionKey id, std::shared_ptr<PtyMaster> pty,
                           std::shared_ptr<ChildProcess> child,
                           std::shared_ptr<SessionControl> control, PromptWatcher prompts,
                           std::shared_ptr<TerminalEvents> events) {
    start_detached_thread("tc-pty-reader", [id, pty = std::move(pty), control, events,
                                            prompts = std::move(prompts)]() mutable {
        run_reader(id, *pty, *control, prompts, *events);
    });
    start_detached_thread("tc-pty-exit", [id, child = std::move(child), control, events] {
        child->wait();
        report_end(id, *control, *events);
    });
}

}  // namespace tc
