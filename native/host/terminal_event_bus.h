// The terminal sessions' reports, as the page's events.
#pragma once

#include "common/utf8.h"
#include "host/event_bus.h"
#include "terminal/session_logs.h"
#include "terminal/terminal_events.h"

namespace tc {

// "pty-output" with {"id": <terminal id>, "data": <text>} (see EventBus::emit_output);
// "askpass-prompt" with {"id", "request", "prompt"};
// "server-disconnected" with {"id", "reason"}: "closed", "failed" or "dropped".
// Output also goes to the session's log when it has one; a session's end ends its log.
class TerminalEventBus final : public TerminalEvents {
  public:
    TerminalEventBus(EventBus& bus, SessionLogs& logs) : bus_(bus), logs_(logs) {}
    void output(SessionKey id, std::string_view text, std::size_t units) override;
    void password_prompt(SessionKey id, std::uint64_t request, std::string_view prompt) override;
    void disconnected(SessionKey id, SessionEnd end) override;

  private:
    EventBus& bus_;
    SessionLogs& logs_;
};

}  // namespace tc
