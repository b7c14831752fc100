// Unguessable names and secrets: random bytes from the kernel, in small hexadecimal letters.
#pragma once

#include <sys/random.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tc {

// `bytes` random bytes as 2 × bytes letters; empty when the kernel gives none.
inline std::optional<std::string> random_hex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    if (getrandom(raw.data(), raw.size(), 0) != static_cast<ssize_t>(raw.size()))
        return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : raw) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

}  // namespace tc
