#include "host/terminal_event_bus.h"

namespace tc {

void TerminalEventBus::output(std::int64_t id, std::string_view text, std::size_t units) {
    bus_.emit_output(id, text, units);
}

void TerminalEventBus::disconnected(std::int64_t id) {
    bus_.emit("server-disconnected", json(id));
}

}  // namespace tc
