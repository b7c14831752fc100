/*
 * Turns forward reports into JSON events on the bus, passing reason and prompt text through
 * lossy_utf8 first.
 */
#include "host/forward_event_bus.h"

#include "common/utf8.h"

namespace tc {

void ForwardEventBus::state(std::int64_t forward, const ForwardStatus& status) {
    bus_.emit(
        "forward-state",
        json{{"id", forward}, {"state", status.state}, {"reason", lossy_utf8(status.reason)}});
}

void ForwardEventBus::password_prompt(SessionKey id, std::uint64_t request,
                                      std::string_view prompt) {
    // id.page picks the page that receives the event; only id.id goes into the payload.
    bus_.emit_to(id.page, "forward-askpass-prompt",
                 json{{"id", id.id}, {"request", request}, {"prompt", lossy_utf8(prompt)}});
}

}  // namespace tc
