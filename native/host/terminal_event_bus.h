// The terminal sessions' reports, as the page's events.
#pragma once

#include "host/event_bus.h"
#include "ssh/terminal_events.h"

namespace tc {

// "pty-output" with {"id": <terminal id>, "data": <text>} (see EventBus::emit_output);
// "server-disconnected" with the terminal id as a bare integer.
class TerminalEventBus final : public TerminalEvents {
  public:
    explicit TerminalEventBus(EventBus& bus) : bus_(bus) {}
    void output(SessionKey id, std::string_view text, std::size_t units) override;
    void disconnected(SessionKey id) override;

  private:
    EventBus& bus_;
};

}  // namespace tc
