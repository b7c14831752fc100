#include "host/terminal_event_bus.h"

#include <string>

namespace tc {

void TerminalEventBus::output(std::int64_t id, std::string_view text) {
    std::string event = R"({"event":"pty-output","payload":{"id":)" + std::to_string(id) + R"(,"data":)";
    append_json_string(event, text);
    event += "}}";
    bus_.emit_serialized(std::move(event));
}

void TerminalEventBus::disconnected(std::int64_t id) {
    bus_.emit("server-disconnected", json(id));
}

}  // namespace tc
