#include "terminal/utf8_stream.h"

#include <cstdint>
#include <cstring>

namespace tc {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Terminal output is mostly ASCII: eight bytes are checked at once.
std::size_t ascii_run(std::string_view s, std::size_t i) {
    for (std::uint64_t word; i + 8 <= s.size(); i += 8) {
        std::memcpy(&word, s.data() + i, 8);
        if (word & kHighBits) break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

struct Lead {
    int length;               // 0: not a lead byte
    unsigned char second_lo;  // allowed range of the second byte (excludes overlongs,
    unsigned char second_hi;  // surrogates and code points above U+10FFFF)
};

Lead lead_of(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

}  // namespace

std::string Utf8Stream::decode(std::string_view bytes) {
    std::string in;
    if (!carry_.empty()) {
        in = std::move(carry_);
        carry_.clear();
        in.append(bytes);
        bytes = in;
    }
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        // Copy a run of ASCII at once: terminal output is mostly ASCII.
        const std::size_t ascii = ascii_run(bytes, i);
        out.append(bytes.substr(i, ascii - i));
        i = ascii;
        if (i == n) break;

        const Lead lead = lead_of(static_cast<unsigned char>(bytes[i]));
        if (lead.length == 0) {
            out.append(kReplacement);
            ++i;
            continue;
        }
        int valid = 1;
        while (valid < lead.length && i + valid < n) {
            const auto c = static_cast<unsigned char>(bytes[i + valid]);
            const bool ok = valid == 1 ? (c >= lead.second_lo && c <= lead.second_hi)
                                       : (c >= 0x80 && c <= 0xBF);
            if (!ok) break;
            ++valid;
        }
        if (valid == lead.length) {
            out.append(bytes.substr(i, valid));
        } else if (i + valid == n) {
            carry_.assign(bytes.substr(i));
        } else {
            out.append(kReplacement);
        }
        i += valid;
    }
    return out;
}

std::string Utf8Stream::finish() {
    if (carry_.empty()) return {};
    carry_.clear();
    return std::string(kReplacement);
}

std::size_t utf16_length(std::string_view text) {
    const auto units_of = [](unsigned char c) -> std::size_t {
        // One per character, and a surrogate pair above U+FFFF.
        return ((c & 0xC0) != 0x80) + (c >= 0xF0);
    };
    std::size_t units = 0;
    std::size_t i = 0;
    for (std::uint64_t word; i + 8 <= text.size(); i += 8) {
        std::memcpy(&word, text.data() + i, 8);
        if ((word & kHighBits) == 0) {
            units += 8;
            continue;
        }
        for (std::size_t k = i; k < i + 8; ++k)
            units += units_of(static_cast<unsigned char>(text[k]));
    }
    for (; i < text.size(); ++i) units += units_of(static_cast<unsigned char>(text[i]));
    return units;
}

}  // namespace tc
