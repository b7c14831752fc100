#include "catalogue/record_rules.h"

#include <array>

#include "catalogue/forward_texts.h"
#include "catalogue/texts.h"

namespace tc::rules {

namespace {

// C0 controls and DEL, byte by byte: no UTF-8 sequence holds these bytes except as themselves.
bool has_ascii_control(std::string_view s) {
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

// C1 controls (U+0080 to U+009F) are "\xC2\x80" to "\xC2\x9F" in UTF-8.
bool has_c1_control(std::string_view s) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        const auto lead = static_cast<unsigned char>(s[i]);
        const auto next = static_cast<unsigned char>(s[i + 1]);
        if (lead == 0xC2 && next >= 0x80 && next <= 0x9F) return true;
    }
    return false;
}

// The characters with the Unicode property White_Space that are neither ASCII controls nor C1
// controls: a no-break space pasted from a web page or the ideographic space of a Korean keyboard
// looks like a space to the user, and is one to them.
constexpr std::array<std::string_view, 19> wide_white_space = {
    " ",      "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
    "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

bool is_address_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == ':';
}

bool has_white_space(std::string_view s) {
    for (auto w : wide_white_space) {
        if (s.find(w) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string_view> name(std::string_view value) {
    if (value.starts_with('-') || has_ascii_control(value) || has_c1_control(value) ||
        has_white_space(value)) {
        return texts::rule_name;
    }
    return std::nullopt;
}

std::optional<std::string_view> port(std::uint16_t value) {
    if (value == 0) return texts::rule_port;
    return std::nullopt;
}

std::optional<std::string_view> key_path(std::string_view value) {
    if (has_ascii_control(value) || has_c1_control(value)) return texts::rule_key_path;
    return std::nullopt;
}

std::optional<std::string_view> session_log(std::string_view value) {
    if (value != "off" && value != "plain" && value != "raw") return texts::rule_session_log;
    return std::nullopt;
}

std::optional<std::string_view> forward_name(std::string_view value) {
    if (value.empty()) return texts::rule_forward_name;
    return std::nullopt;
}

std::optional<std::string_view> forward_kind(std::string_view value) {
    if (value == "local" || value == "remote" || value == "dynamic") return std::nullopt;
    return texts::rule_forward_kind;
}

std::optional<std::string_view> forward_address(std::string_view value) {
    if (value.empty() || value.starts_with('-')) return texts::rule_forward_address;
    for (char c : value) {
        if (!is_address_char(c)) return texts::rule_forward_address;
    }
    return std::nullopt;
}

}  // namespace tc::rules
