#include "ssh/terminal_session.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "common/detached_thread.h"
#include "common/error_text.h"
#include "ssh/utf8_stream.h"

namespace tc {
namespace {

// Under a flood the pseudo-terminal holds more than a few kilobytes; one read takes what it has.
constexpr std::size_t kReadBytes = 65536;

// The channel from the reader to the output thread. Pieces that pile up while the output thread
// is emitting are merged as they arrive, so it forwards them as one event.
class OutputQueue {
  public:
    void push(std::string_view text) {
        std::lock_guard lock(m_);
        const bool was_empty = pending_.empty();
        pending_.append(text);
        if (was_empty) cv_.notify_one();
    }

    void end() {
        std::lock_guard lock(m_);
        ended_ = true;
        cv_.notify_one();
    }

    // Waits for text and takes all of it. False once the reader has ended and all is taken.
    bool take(std::string& out) {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return !pending_.empty() || ended_; });
        if (pending_.empty()) return false;
        out.swap(pending_);
        pending_.clear();
        return true;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::string pending_;
    bool ended_ = false;
};

void report_end(std::int64_t id, SessionControl& control, TerminalEvents& events) {
    if (control.mark_closed()) control.report_if_held([&] { events.disconnected(id); });
}

void run_reader(std::int64_t id, PtyMaster& pty, SessionControl& control, OutputQueue& queue,
                PromptWatcher& prompts, TerminalEvents& events) {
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
            control.credit().produced(utf16_length(text));
            queue.push(text);
        }
    }
    if (!discarded) {
        if (const std::string tail = utf8.finish(); !tail.empty()) queue.push(tail);
    }
    queue.end();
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

void start_session_threads(std::int64_t id, std::shared_ptr<PtyMaster> pty,
                           std::shared_ptr<ChildProcess> child,
                           std::shared_ptr<SessionControl> control, PromptWatcher prompts,
                           std::shared_ptr<TerminalEvents> events) {
    auto queue = std::make_shared<OutputQueue>();
    start_detached_thread("tc-pty-output", [id, queue, control, events] {
        std::string batch;
        while (queue->take(batch)) {
            control->report_if_held([&] { events->output(id, batch); });
        }
    });
    start_detached_thread("tc-pty-reader", [id, pty = std::move(pty), control, queue, events,
                                            prompts = std::move(prompts)]() mutable {
        run_reader(id, *pty, *control, *queue, prompts, *events);
    });
    start_detached_thread("tc-pty-exit", [id, child = std::move(child), control, events] {
        child->wait();
        report_end(id, *control, *events);
    });
}

}  // namespace tc
