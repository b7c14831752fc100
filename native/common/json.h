// The JSON value type shared by the bridge and the commands.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tc {

// Objects keep their keys in insertion order, so records go to the page with their keys in the
// order the record lists them.
using json = nlohmann::ordered_json;

// Serialises without ever throwing on text that is not valid UTF-8 (file names and terminal
// output can hold any bytes): invalid sequences become U+FFFD.
inline std::string to_text(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace tc
