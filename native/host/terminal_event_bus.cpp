/*
 * Passes each terminal report on to the page that owns the session, keeping the session's log in
 * step with it.
 */
#include "host/terminal_event_bus.h"

namespace tc {
namespace {

// With no default label, compilers can warn when a new SessionEnd value is not handled.
const char* reason_of(SessionEnd end) {
    switch (end) {
        case SessionEnd::failed:
            return "failed";
        case SessionEnd::dropped:
            return "dropped";
        case SessionEnd::closed:
            break;
    }
    return "closed";
}

}  // namespace

void TerminalEventBus::output(SessionKey id, std::string_view text, std::size_t units) {
    logs_.write(id, text);
    bus_.emit_output(id.page, id.id, text, units);
}

void TerminalEventBus::password_prompt(SessionKey id, std::uint64_t request,
                                       std::string_view prompt) {
    // JSON text must be UTF-8, which a string_view does not promise.
    bus_.emit_to(id.page, "askpass-prompt",
                 json{{"id", id.id}, {"request", request}, {"prompt", lossy_utf8(prompt)}});
}

void TerminalEventBus::disconnected(SessionKey id, SessionEnd end) {
    // The log ends before the page hears of it.
    logs_.stop(id);
    bus_.emit_to(id.page, "server-disconnected", json{{"id", id.id}, {"reason", reason_of(end)}});
}

}  // namespace tc
