// The bridge's own refusal texts, in one place.
#pragma once

#include <string>
#include <string_view>

namespace tc::bridge_texts {

// This refusal and the next three go out with a null id, because the bridge has not yet read a
// usable one; later refusals carry the request's id.
inline std::string too_large() {
    return "Request refused: larger than the bridge accepts";
}
inline std::string not_json() {
    return "Request refused: not valid JSON";
}
inline std::string not_object() {
    return "Request refused: not a JSON object";
}
inline std::string no_id() {
    return "Request refused: no integer \"id\"";
}
inline std::string no_command() {
    return "Request refused: no command name in \"invoke\"";
}
inline std::string args_not_object() {
    return "Request refused: \"args\" is not an object";
}
inline std::string unknown_shell_request() {
    return "Request refused: unknown shell request";
}
// Used once the name is known to be a string: "open" gives "Request refused: unknown shell request
// open".
inline std::string unknown_shell_request(std::string_view name) {
    return unknown_shell_request() + " " + std::string(name);
}
inline std::string unknown_command(std::string_view name) {
    return "Unknown command: " + std::string(name);
}
// Sent when the executor does not take the call.
inline std::string busy(std::string_view name) {
    return "Command " + std::string(name) + ": too many requests waiting, try again";
}
// A programming error caught at start, before any page is served.
inline std::string duplicate_command(std::string_view name) {
    return "Command table names " + std::string(name) + " twice";
}
// Covers a throw while binding as well as while running; the page gets just the command's name,
// never the exception's text.
inline std::string internal_error(std::string_view name) {
    return "Command " + std::string(name) + " failed unexpectedly";
}

}  // namespace tc::bridge_texts
