// Where terminal sessions report to: the page's "pty-output" and "server-disconnected" events in
// the program, a recording sink in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/page.h"

namespace tc {

// Sessions are named by page and terminal number. Called from the sessions' threads, several at once. An implementation must not call back into
// ConnState.
class TerminalEvents {
  public:
    virtual ~TerminalEvents() = default;
    // Text the terminal printed (valid UTF-8), `units` long in UTF-16 code units: the length the
    // page acknowledges, counted once by the reader for flow control.
    virtual void output(SessionKey id, std::string_view text, std::size_t units) = 0;
    // The session ended by itself (the child exited or the terminal hung up).
    virtual void disconnected(SessionKey id) = 0;
};

}  // namespace tc
