// The two threads of a terminal session and what they share with the session's entry.
//
//   reader        reads the controlling side and reports the text; reports the end once the
//                 child has ended and its last output is read
//   exit watcher  waits for the child and tells the reader
//
// When the page lets go of the session (disconnect or replacement) nothing more is reported.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/result.h"
#include "common/unique_fd.h"
#include "terminal/child_process.h"
#include "terminal/output_credit.h"
#include "terminal/pty.h"
#include "terminal/terminal_events.h"

namespace tc {

class SessionControl {
  public:
    static Result<std::shared_ptr<SessionControl>> create();
    SessionControl(UniqueFd stop, UniqueFd ended)
        : stop_(std::move(stop)), ended_(std::move(ended)) {}

    // The page let go of the session. Once this returns, the session reports nothing more, and
    // its threads stop.
    void discard();

    // Runs `report` unless the session was discarded; a discard waits for a report under way.
    template <class F>
    void report_if_held(F&& report) {
        std::lock_guard lock(report_m_);
        if (!discarded_) report();
    }

    OutputCredit& credit() { return credit_; }
    // Readable once discarded.
    int stop_fd() const { return stop_.get(); }

    // The exit watcher: the child ended with wait status `status`.
    void child_ended(int status);
    // Readable once the child ended; exit_status() is then its wait status.
    int ended_fd() const { return ended_.get(); }
    int exit_status() const { return status_.load(); }

  private:
    std::mutex report_m_;
    bool discarded_ = false;
    OutputCredit credit_;
    UniqueFd stop_;
    UniqueFd ended_;
    std::atomic<int> status_{0};
};

// How the session's end is told apart: a local shell's end is always normal; a client's failure
// is a drop once the remote start command announced the login.
enum class SessionKind { local_shell, ssh_client };

// Starts the reader and the exit watcher of session `id`.
void start_session_threads(SessionKey id, SessionKind kind, std::shared_ptr<PtyMaster> pty,
                           std::shared_ptr<ChildProcess> child,
                           std::shared_ptr<SessionControl> control,
                           std::shared_ptr<TerminalEvents> events);

}  // namespace tc
