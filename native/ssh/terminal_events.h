// Where terminal sessions report to: the page's "pty-output" and "server-disconnected" events in
// the program, a recording sink in tests.
#pragma once

#include <cstdint>
#include <string_view>

namespace tc {

// Called from the sessions' threads, several at once. An implementation must not call back into
// ConnState.
class TerminalEvents {
  public:
    virtual ~TerminalEvents() = default;
    // Text the terminal printed (valid UTF-8).
    virtual void output(std::int64_t id, std::string_view text) = 0;
    // The session ended by itself (the child exited or the terminal hung up).
    virtual void disconnected(std::int64_t id) = 0;
};

}  // namespace tc
