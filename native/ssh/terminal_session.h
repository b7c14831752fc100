// The two threads of a terminal session and what they share with the session's entry.
//
//   reader        reads the controlling side, answers password prompts, reports the text
//   exit watcher  waits for the child
//
// Whichever of the reader and the exit watcher sees the end first reports it, once. When the
// page lets go of the session (disconnect or replacement) nothing more is reported.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/result.h"
#include "common/unique_fd.h"
#include "ssh/child_process.h"
#include "ssh/output_credit.h"
#include "ssh/prompt_watcher.h"
#include "ssh/pty.h"
#include "ssh/terminal_events.h"

namespace tc {

class SessionControl {
  public:
    static Result<std::shared_ptr<SessionControl>> create();
    explicit SessionControl(UniqueFd stop) : stop_(std::move(stop)) {}

    // The page let go of the session. Once this returns, the session reports nothing more, and
    // its reader stops.
    void discard();

    // True for the first caller only: that one reports the end.
    bool mark_closed() { return !closed_.exchange(true); }

    // Runs `report` unless the session was discarded; a discard waits for a report under way.
    template <class F>
    void report_if_held(F&& report) {
        std::lock_guard lock(report_m_);
        if (!discarded_) report();
    }

    OutputCredit& credit() { return credit_; }
    // Readable once discarded.
    int stop_fd() const { return stop_.get(); }

  private:
    std::atomic<bool> closed_{false};
    std::mutex report_m_;
    bool discarded_ = false;
    OutputCredit credit_;
    UniqueFd stop_;
};

// Starts the reader and the exit watcher of session `id`.
void start_session_threads(SessionKey id, std::shared_ptr<PtyMaster> pty,
                           std::shared_ptr<ChildProcess> child,
                           std::shared_ptr<SessionControl> control, PromptWatcher prompts,
                           std::shared_ptr<TerminalEvents> events);

}  // namespace tc
