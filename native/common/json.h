// The JSON value type shared by the bridge and the commands.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tc {

// Objects keep their keys in insertion order, so records go to the page with their keys in the
// order the record lists them.
using json = nlohmann::ordered_json;

// Serialises without ever throwing on text that is not valid UTF-8 (file names and terminal
// output can hold any bytes): such text is made valid by the rule of common/utf8.h.
std::string to_text(const json& value);

// Appends `text` as a JSON string, quoted and escaped exactly as to_text writes it. `text` must
// be valid UTF-8. For terminal output: megabytes a second of it go to the page, and building a
// json value first would copy each piece twice and escape it character by character.
void append_json_string(std::string& out, std::string_view text);

}  // namespace tc
