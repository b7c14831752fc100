#include "common/utf8.h"

#include <cstdint>
#include <cstring>

namespace tc {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// The first byte at or after `i` that is not ASCII. Most text here (terminal output above all)
// is ASCII, so eight bytes are checked at once.
std::size_t ascii_run(std::string_view s, std::size_t i) {
    for (std::uint64_t word; i + 8 <= s.size(); i += 8) {
        std::memcpy(&word, s.data() + i, 8);
        if (word & kHighBits) break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

// What starts at a byte that is not ASCII.
struct Sequence {
    std::size_t length;  // of the well-formed character; 0 when malformed
    std::size_t bad;     // when malformed: the malformed start to replace (at least 1)
    bool cut;            // when malformed: well-formed so far, but the bytes end before it does
};

Sequence sequence_at(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = b(0);
    std::size_t len;
    std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        if (lead == 0xE0) lo = 0xA0;  // no overlong forms
        if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        if (lead == 0xF0) lo = 0x90;  // no overlong forms
        if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return {0, 1, false};
    }
    for (std::size_t i = 1; i < len; ++i) {
        if (i >= s.size()) return {0, i, true};
        const std::uint8_t c = b(i);
        const bool fits = i == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
        if (!fits) return {0, i, false};
    }
    return {len, 0, false};
}

// lossy_utf8 and append_lossy_utf8 in one walk: valid text is copied a run at a time.
std::size_t append_lossy(std::string& out, std::string_view s, bool hold_cut_tail) {
    out.reserve(out.size() + s.size());
    std::size_t run = 0;  // start of the valid text not yet copied
    std::size_t i = 0;
    while ((i = ascii_run(s, i)) < s.size()) {
        const Sequence seq = sequence_at(s.substr(i));
        if (seq.length) {
            i += seq.length;
            continue;
        }
        out.append(s, run, i - run);
        if (seq.cut && hold_cut_tail) return s.size() - i;
        out += kReplacement;
        i += seq.bad;
        run = i;
    }
    out.append(s, run, s.size() - run);
    return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while ((i = ascii_run(bytes, i)) < bytes.size()) {
        const Sequence seq = sequence_at(bytes.substr(i));
        if (!seq.length) return false;
        i += seq.length;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    append_lossy(out, bytes, false);
    return out;
}

std::size_t append_lossy_utf8(std::string& out, std::string_view bytes) {
    return append_lossy(out, bytes, true);
}

}  // namespace tc
