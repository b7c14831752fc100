// Cutting text into pieces and reading decimal numbers, the same way wherever text comes from
// (files, a remote command's output, a column of the catalogue, the command line).
#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>
#include <vector>

namespace tc {

// Every piece between the separators, empty ones included: "" gives one empty piece, "a,"
// gives "a" and "".
inline std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

// The lines of `text`, each without its "\n" or "\r\n"; a last "\n" starts no further line.
inline std::vector<std::string_view> text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

// The whole of `text` as a decimal number that fits I: digits only, after a "-" for a signed I,
// or after a "+" where `plus_allowed`. No white space, nothing after the digits.
template <std::integral I>
std::optional<I> parse_decimal(std::string_view text, bool plus_allowed = false) {
    if (plus_allowed && text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    I value{};
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || at != end) return std::nullopt;
    return value;
}

}  // namespace tc
