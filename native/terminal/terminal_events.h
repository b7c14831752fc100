// Where terminal sessions report to: the page's "pty-output", "askpass-prompt" and
// "server-disconnected" events in the program, a recording sink in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/page.h"

namespace tc {

// How a session ended by itself.
enum class SessionEnd {
    closed,   // the shell or the client ended normally, or a local shell ended
    failed,   // the client gave up before the login succeeded (refused, unknown host, denied)
    dropped,  // the client lost a connection that had logged in
};

// Sessions are named by page and terminal number. Called from the sessions' threads, several at
// once. An implementation must not call back into ConnState.
class TerminalEvents {
  public:
    virtual ~TerminalEvents() = default;
    // Text the terminal printed (valid UTF-8), `units` long in UTF-16 code units: the length the
    // page acknowledges, counted once by the reader for flow control.
    virtual void output(SessionKey id, std::string_view text, std::size_t units) = 0;
    // The client asks something no stored password answers; the page answers `request` with
    // answer_askpass.
    virtual void password_prompt(SessionKey id, std::uint64_t request, std::string_view prompt) = 0;
    // The session ended by itself, after its last output.
    virtual void disconnected(SessionKey id, SessionEnd end) = 0;
};

}  // namespace tc
