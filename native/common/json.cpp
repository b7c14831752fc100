/*
 * Writes JSON as text by two routes. to_text tries a strict dump first, and when the library
 * refuses a string it rebuilds the whole value through made_valid and dumps that copy.
 * append_json_string skips the json type and escapes straight into the caller's buffer, after
 * whatever it already holds.
 */
#include "common/json.h"

#include "common/utf8.h"

namespace tc {
namespace {

// A copy whose texts, keys among them, are valid UTF-8.
json made_valid(const json& v) {
    if (v.is_string()) return lossy_utf8(v.get_ref<const std::string&>());
    if (v.is_array()) {
        json out = json::array();
        for (const auto& e : v) out.push_back(made_valid(e));
        return out;
    }
    if (v.is_object()) {
        json out = json::object();
        // Keys that differ only in invalid bytes can become equal here, "\xFF" and "\xFE" for
        // instance; the later value then replaces the earlier one.
        for (const auto& [key, e] : v.items()) out[lossy_utf8(key)] = made_valid(e);
        return out;
    }
    return v;
}

}  // namespace

// Almost every value is valid already: only a refused one pays for the copy.
std::string to_text(const json& value) {
    try {
        return value.dump(-1, ' ', false, json::error_handler_t::strict);
    } catch (const json::type_error&) {
        return made_valid(value).dump();
    }
}

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + text.size() / 8 + 2);
    out += '"';
    std::size_t plain = 0;  // start of the run of characters copied as they are
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that the bytes of multi-byte characters compare above 0x20 and stay in the
        // plain run.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
        }
    }
    out.append(text, plain);
    out += '"';
}

}  // namespace tc
