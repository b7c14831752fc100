// OpenSSL's reasons as error text, for the catalogue's password and backup encryption.
#pragma once

#include <string>
#include <string_view>

namespace tc {

// The oldest reason OpenSSL queued on this thread, the queue then emptied.
std::string openssl_error_text();

// The bytes of `s` as OpenSSL's calls take them.
inline const unsigned char* bytes_of(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace tc
