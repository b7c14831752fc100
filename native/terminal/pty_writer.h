// Keystrokes and pastes on their way into one terminal.
//
// What the terminal takes in at once is written by the caller; the rest waits in a bounded
// queue that a thread of its own drains, so a program that does not read its input never holds
// the caller (the main loop) or another terminal. Bytes go in the order they were given.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/result.h"
#include "terminal/pty.h"
#include "terminal/terminal_session.h"

namespace tc {

class PtyWriter : public std::enable_shared_from_this<PtyWriter> {
  public:
    // Beyond this much waiting input a write is refused whole.
    static constexpr std::size_t kMaxWaitingBytes = 32u << 20;

    PtyWriter(std::shared_ptr<PtyMaster> pty, std::shared_ptr<SessionControl> control)
        : pty_(std::move(pty)), control_(std::move(control)) {}

    // Never waits. Input for a terminal that has hung up is dropped: the session's end is on
    // its way to the page.
    Status write(std::string_view bytes);

  private:
    void drain();
    // Under m_: the queue is given up (the session ended or was let go).
    void stop_draining_locked();

    const std::shared_ptr<PtyMaster> pty_;
    const std::shared_ptr<SessionControl> control_;
    std::mutex m_;
    std::deque<std::string> waiting_;
    std::size_t written_of_front_ = 0;
    std::size_t waiting_bytes_ = 0;
    bool draining_ = false;
};

}  // namespace tc
