// The forwards' reports, as the page's events:
// "forward-state" with {"id", "state", "reason"} to every page (the tunnel panel of any page
// shows every forward), and "forward-askpass-prompt" with {"id", "request", "prompt"} to the
// page that started the forward.
#pragma once

#include "forwards/forward_runner.h"
#include "host/event_bus.h"

namespace tc {

class ForwardEventBus final : public ForwardEvents {
  public:
    explicit ForwardEventBus(EventBus& bus) : bus_(bus) {}
    void state(std::int64_t forward, const ForwardStatus& status) override;
    void password_prompt(SessionKey id, std::uint64_t request, std::string_view prompt) override;

  private:
    EventBus& bus_;
};

}  // namespace tc
