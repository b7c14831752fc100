#include "common/base64.h"

#include <array>

namespace tc {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> decoding_table() {
    std::array<signed char, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return t;
}

constexpr auto sextet = decoding_table();

}  // namespace

std::string base64_encode(const unsigned char* data, std::size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const unsigned v = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    if (const std::size_t rest = size - i; rest > 0) {
        const unsigned v = data[i] << 16 | (rest == 2 ? data[i + 1] << 8 : 0);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += rest == 2 ? alphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;

    std::vector<unsigned char> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        unsigned v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            const bool pad_slot = last && k >= 4 - padding;
            if (pad_slot) {
                if (c != '=') return std::nullopt;
                v <<= 6;
                continue;
            }
            const int s = sextet[static_cast<unsigned char>(c)];
            if (s < 0) return std::nullopt;
            v = v << 6 | static_cast<unsigned>(s);
        }
        out.push_back(static_cast<unsigned char>(v >> 16));
        if (!last || padding < 2) out.push_back(static_cast<unsigned char>(v >> 8 & 0xff));
        if (!last || padding < 1) out.push_back(static_cast<unsigned char>(v & 0xff));
    }
    return out;
}

}  // namespace tc
