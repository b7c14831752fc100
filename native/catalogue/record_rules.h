// What the values of a server or forward record must be beyond their JSON type. Host and user names
// go onto the SSH client's command line, where a leading "-" reads as an option and white space or
// a line break splits or ends a word; a key path goes there too. Each check gives the rule the
// value breaks (a text of catalogue/texts.h), or nothing when it passes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tc::rules {

std::optional<std::string_view> name(std::string_view value);
std::optional<std::string_view> port(std::uint16_t value);
std::optional<std::string_view> key_path(std::string_view value);
// A server's own session log style: "off", "plain" or "raw".
std::optional<std::string_view> session_log(std::string_view value);

// A forward's name, its kind ("local", "remote" or "dynamic"), and its listen or target address.
std::optional<std::string_view> forward_name(std::string_view value);
std::optional<std::string_view> forward_kind(std::string_view value);
std::optional<std::string_view> forward_address(std::string_view value);

}  // namespace tc::rules
