/*
 * Runs one SSH client for each started forward and reports how it fares. start() ends any earlier
 * run of that forward, enlists a password session, spawns the client and leaves its output to a
 * detached thread, where watch_client() turns lines into states. Runner and watcher share the run;
 * stopping takes it out of the map, silences the watcher, hangs up the client and then reports
 * "stopped". The board of states is shared with the watchers too, so it can outlive the runner.
 */
#include "forwards/forward_runner.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "common/detached_thread.h"
#include "common/error_text.h"
#include "common/random_hex.h"
#include "forwards/forward_command_line.h"
#include "forwards/forward_process.h"
#include "forwards/forward_texts.h"
#include "terminal/askpass_session.h"
#include "terminal/login_prompts.h"
#include "terminal/terminal_texts.h"

namespace tc {

// The states every page is told about, kept so that a page that opens later can ask for them.
struct ForwardRunner::Board {
    explicit Board(std::shared_ptr<ForwardEvents> e) : events(std::move(e)) {}

    // The state is stored before the event goes out, so a page that asks on hearing of it finds
    // this state or a newer one. The lock is released first, so a handler may call states().
    void report(std::int64_t forward, ForwardStatus status) {
        {
            std::lock_guard lock(m);
            states[forward] = status;
        }
        events->state(forward, status);
    }

    std::mutex m;
    std::map<std::int64_t, ForwardStatus> states;
    const std::shared_ptr<ForwardEvents> events;
};

// One start of one forward, shared by the runner and the forward's watcher thread.
struct ForwardRunner::Run {
    SessionKey key;
    std::shared_ptr<ChildProcess> child;
    std::shared_ptr<AskpassSession> askpass;
    // An eventfd that discard() writes to. Nobody reads the count back, so it stays readable and a
    // watcher that polls later still sees it.
    UniqueFd stop;

    // Runs `report` unless the run was let go; letting go waits for a report under way, so that
    // nothing of an old run is reported after its "stopped".
    template <class F>
    void report_if_held(F&& report) {
        // The lock is held while `report` runs, so `report` must not stop this same run: discard()
        // would wait for the mutex its own thread holds.
        std::lock_guard lock(report_m);
        if (!discarded) report();
    }
    void discard() {
        {
            std::lock_guard lock(report_m);
            discarded = true;
        }
        // The flag only silences the watcher; this wakes it from poll() so that its thread can
        // end.
        const std::uint64_t one = 1;
        (void)!write(stop.get(), &one, sizeof one);
    }

    std::mutex report_m;
    bool discarded = false;
};

namespace {

// Enough of the client's last lines to find its reason in, each cut to a readable length.
constexpr std::size_t kKeptLines = 40;
constexpr std::size_t kLineBytes = 500;

// The password helper's prompts of a forward go to the page as the forward's own; a forward has
// no terminal, so the sessions' other reports never come.
class PromptRelay final : public TerminalEvents {
  public:
    explicit PromptRelay(std::shared_ptr<ForwardEvents> events) : events_(std::move(events)) {}
    void output(SessionKey, std::string_view, std::size_t) override {}
    void password_prompt(SessionKey id, std::uint64_t request, std::string_view prompt) override {
        events_->password_prompt(id, request, prompt);
    }
    void disconnected(SessionKey, SessionEnd) override {}

  private:
    const std::shared_ptr<ForwardEvents> events_;
};

// What must be seen before the forward counts as up: the ready line, and for a remote forward the
// server's grant after it.
struct Watch {
    std::string ready_line;
    bool waits_for_server = false;
};

// Reads the client's lines until it ends or the run is let go; reports "running" when the
// forward is up, and "failed" with the reason once the client has ended by itself.
void watch_client(std::shared_ptr<ForwardRunner::Run> run, UniqueFd output, Watch watch,
                  std::shared_ptr<ForwardRunner::Board> board) {
    const std::int64_t id = run->key.id;
    std::deque<std::string> lines;
    std::string partial;
    bool ready = false;
    bool running = false;
    const auto take_line = [&](std::string line) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The ready line must match as a whole and is not kept, as it says nothing about why a
        // client failed.
        if (!ready && line == watch.ready_line) {
            ready = true;
        } else {
            if (ready && watch.waits_for_server &&
                line.find(kRemoteForwardGranted) != std::string::npos) {
                watch.waits_for_server = false;
            }
            // Cut only after the search above, so a grant far along a long line is still found.
            if (line.size() > kLineBytes) line.resize(kLineBytes);
            lines.push_back(std::move(line));
            if (lines.size() > kKeptLines) lines.pop_front();
        }
        // A local or dynamic forward gets here on the ready line itself, a remote one on the later
        // grant. `running` limits it to one report.
        if (ready && !watch.waits_for_server && !running) {
            running = true;
            run->report_if_held([&] { board->report(id, {forward_texts::state_running, {}}); });
        }
    };

    pollfd fds[2] = {{output.get(), POLLIN, 0}, {run->stop.get(), POLLIN, 0}};
    char buf[4096];
    for (;;) {
        // The pipe is read until it is empty and only then polled, so output that is already there
        // is taken before the stop signal is looked at.
        const ssize_t n = read(output.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
            // The run was let go: leave without a report, since stop() gives its own.
            if (fds[1].revents != 0) return;
            // New data and a closed pipe both lead back to read(), which gives bytes or 0.
            continue;
        }
        if (n <= 0) break;
        partial.append(buf, static_cast<std::size_t>(n));
        for (auto end = partial.find('\n'); end != std::string::npos; end = partial.find('\n')) {
            take_line(partial.substr(0, end));
            partial.erase(0, end + 1);
        }
        // Keeps a line without an end from growing for ever: if 4096 bytes arrive with no newline,
        // the first 500 stay and 3596 are dropped.
        if (partial.size() > kLineBytes) partial.resize(kLineBytes);
    }
    // The client's last words may lack a newline, and they can hold the reason.
    if (!partial.empty()) take_line(std::move(partial));
    // The exit status is part of the reason, so the client is waited for before the failure is
    // reported.
    const int status = run->child->wait();
    const std::vector<std::string> last(lines.begin(), lines.end());
    run->report_if_held([&] {
        board->report(id,
                      {forward_texts::state_failed, forward_texts::failure_reason(last, status)});
    });
}

// Discarding comes first, so that the exit caused by the hang-up is not reported as a failure.
// `askpass` is null when the service never started or stop_all() has already dropped it.
void end_run(ForwardRunner::Run& run, AskpassService* askpass) {
    run.discard();
    run.askpass->close();
    if (askpass) askpass->forget(run.askpass);
    run.child->hang_up();
}

}  // namespace

ForwardRunner::ForwardRunner(std::shared_ptr<ForwardEvents> events,
                             const std::string& askpass_program)
    : board_(std::make_shared<Board>(std::move(events))),
      askpass_(AskpassService::start(askpass_program)) {}

ForwardRunner::~ForwardRunner() {
    std::lock_guard lock(m_);
    // No "stopped" is reported here. The watchers are not waited for; they hold their own shares
    // of the run and the board.
    for (auto& [id, run] : runs_) end_run(*run, askpass_ ? askpass_->get() : nullptr);
}

Status ForwardRunner::start(SessionKey id, const Forward& forward,
                            const ConnectionSettings& settings) {
    // Done before anything can fail, so a start that fails has still ended the earlier run.
    stop(forward.id);
    if (!askpass_) return askpass_.error();
    auto nonce = random_hex(16);
    if (!nonce) return fail(terminal_texts::askpass_failed(errno));
    auto launch = forward_launch(forward, settings, *nonce);
    if (!launch) return std::move(launch).error();

    auto askpass = std::make_shared<AskpassSession>(id, StoredAnswers(settings),
                                                    std::make_shared<PromptRelay>(board_->events));
    auto env = (*askpass_)->enlist(askpass);
    if (!env) return std::move(env).error();
    // From here until a run holds the session, each failure has to take it off the service's list
    // again with forget().
    UniqueFd stop(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop) {
        (*askpass_)->forget(askpass);
        return fail(forward_texts::start_failed(os_error_text(errno)));
    }
    auto process = spawn_forward_client(launch->args, *env);
    if (!process) {
        (*askpass_)->forget(askpass);
        return fail(forward_texts::start_failed(process.error().message()));
    }
    auto run = std::make_shared<Run>();
    run->key = id;
    run->child = process->child;
    run->askpass = askpass;
    run->stop = std::move(stop);
    {
        std::lock_guard lock(m_);
        // The map goes by forward.id while the watcher reports under key.id, so callers must pass
        // the same number in both.
        runs_[forward.id] = run;
    }
    // Reported before the watcher exists, so its "running" or "failed" cannot come ahead of
    // "starting".
    board_->report(forward.id, {forward_texts::state_starting, {}});
    start_detached_thread(
        "tc-forward",
        [run, output = std::move(process->output),
         watch = Watch{launch->ready_line, launch->waits_for_server}, board = board_]() mutable {
            watch_client(std::move(run), std::move(output), std::move(watch), std::move(board));
        });
    return {};
}

void ForwardRunner::stop(std::int64_t forward) {
    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(m_);
        auto it = runs_.find(forward);
        if (it != runs_.end()) {
            // Taken out under the lock but ended after it is released, because discard() may have
            // to wait for a report under way. A run that failed by itself also stays in the map
            // until it is taken out here.
            run = std::move(it->second);
            runs_.erase(it);
        }
    }
    if (run) end_run(*run, askpass_ ? askpass_->get() : nullptr);
    bool known = false;
    {
        std::lock_guard lock(board_->m);
        known = board_->states.contains(forward);
    }
    // A forward that never had a state gets no event, so the stop() inside a first start() is
    // silent.
    if (known) board_->report(forward, {forward_texts::state_stopped, {}});
}

void ForwardRunner::answer_prompt(std::int64_t forward, std::uint64_t request,
                                  const std::optional<std::string>& answer) {
    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(m_);
        auto it = runs_.find(forward);
        if (it == runs_.end()) return;
        // This share keeps the run alive if stop() removes it from the map once the lock is
        // released.
        run = it->second;
    }
    run->askpass->answer(request, answer);
}

std::map<std::int64_t, ForwardStatus> ForwardRunner::states() {
    std::lock_guard lock(board_->m);
    return board_->states;
}

void ForwardRunner::end_page(PageId page) {
    std::vector<std::int64_t> ids;
    {
        std::lock_guard lock(m_);
        for (const auto& [id, run] : runs_) {
            if (run->key.page == page) ids.push_back(id);
        }
    }
    // stop() locks m_ itself and changes the map, so the ids are gathered first and the lock is
    // released.
    for (std::int64_t id : ids) stop(id);
}

void ForwardRunner::stop_all() {
    std::vector<std::int64_t> ids;
    {
        std::lock_guard lock(m_);
        for (const auto& [id, run] : runs_) ids.push_back(id);
    }
    for (std::int64_t id : ids) stop(id);
    std::lock_guard lock(m_);
    // The service goes last, because each stop() above still has to forget its session there.
    if (askpass_) askpass_->reset();
}

}  // namespace tc
