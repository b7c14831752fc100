#include "host/terminal_event_bus.h"

#include <string>

namespace tc {

void TerminalEventBus::output(std::int64_t id, std::string_view text) {
    bus_.emit("pty-output", json{{"id", id}, {"data", std::string(text)}});
}

void TerminalEventBus::disconnected(std::int64_t id) {
    bus_.emit("server-disconnected", json(id));
}

}  // namespace tc
