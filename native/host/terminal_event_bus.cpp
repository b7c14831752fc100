#include "host/terminal_event_bus.h"

#include "ssh/utf8_stream.h"

namespace tc {

void TerminalEventBus::output(std::int64_t id, std::string_view text) {
    bus_.emit_output(id, text, utf16_length(text));
}

void TerminalEventBus::disconnected(std::int64_t id) {
    bus_.emit("server-disconnected", json(id));
}

}  // namespace tc
