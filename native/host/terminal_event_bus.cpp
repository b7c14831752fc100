#include "host/terminal_event_bus.h"

namespace tc {

void TerminalEventBus::output(SessionKey id, std::string_view text, std::size_t units) {
    bus_.emit_output(id.page, id.id, text, units);
}

void TerminalEventBus::disconnected(SessionKey id) {
    bus_.emit_to(id.page, "server-disconnected", json(id.id));
}

}  // namespace tc
