// Standard base64 (RFC 4648, with padding): the protected credential values, the key kept in the
// Secret Service, and the keys and hashed names of known-hosts files. Decoding is strict: a value
// that is not exactly such text is refused, so a damaged value is noticed rather than decoded into
// something else.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tc {

std::string base64_encode(const unsigned char* data, std::size_t size);
inline std::string base64_encode(std::string_view bytes) {
    return base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text);

}  // namespace tc
