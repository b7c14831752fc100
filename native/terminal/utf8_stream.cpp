/*
 * Turns raw terminal bytes into valid UTF-8 piece by piece and measures text in UTF-16 units.
 * Bytes that append_lossy_utf8 leaves unconsumed wait in carry_, go in front of the next piece,
 * and become one U+FFFD if the stream ends first.
 */
#include "terminal/utf8_stream.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "common/utf8.h"

namespace tc {

std::string Utf8Stream::decode(std::string_view bytes) {
    std::string joined;
    if (!carry_.empty()) {
        joined = std::exchange(carry_, {});
        joined.append(bytes);
        bytes = joined;
    }
    std::string out;
    const std::size_t cut = append_lossy_utf8(out, bytes);
    // bytes may view joined, which must therefore live until this copy is made.
    carry_.assign(bytes.substr(bytes.size() - cut));
    return out;
}

std::string Utf8Stream::finish() {
    if (carry_.empty()) return {};
    carry_.clear();
    return "\xEF\xBF\xBD";
}

std::size_t utf16_length(std::string_view text) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    const auto units_of = [](unsigned char c) -> std::size_t {
        // One per character, and a surrogate pair above U+FFFF.
        return ((c & 0xC0) != 0x80) + (c >= 0xF0);
    };
    std::size_t units = 0;
    std::size_t i = 0;
    for (std::uint64_t word; i + 8 <= text.size(); i += 8) {
        std::memcpy(&word, text.data() + i, 8);
        // No high bit in the word means eight ASCII bytes, one unit each.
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
