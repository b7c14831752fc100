/*
 * Trims Unicode white space from both ends of UTF-8 text, one whole encoded character at a time.
 * The two helpers return the byte length of the white space at their end, or 0, which stops the
 * trimming loop.
 */
#include "ssh/white_space.h"

#include <array>

namespace tc {
namespace {

// The characters with the Unicode property White_Space, in UTF-8, longest first.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000", "\u1680", "\xC2\x85",
    "\u00A0", "\t",     "\n",     "\v",     "\f",     "\r",     " ",
};

std::size_t leading(std::string_view s) {
    for (auto w : kWhiteSpace) {
        if (s.starts_with(w)) return w.size();
    }
    return 0;
}

std::size_t trailing(std::string_view s) {
    for (auto w : kWhiteSpace) {
        if (s.ends_with(w)) return w.size();
    }
    return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    while (auto n = leading(text)) text.remove_prefix(n);
    while (auto n = trailing(text)) text.remove_suffix(n);
    return text;
}

}  // namespace tc
