// What the catalogue's password and backup encryption share of OpenSSL: its reasons as error
// text, the owner of a cipher context, its view of bytes.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <string_view>

namespace tc {

// The oldest reason OpenSSL queued on this thread, the queue then emptied.
std::string openssl_error_text();

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// The bytes of `s` as OpenSSL's calls take them.
inline const unsigned char* bytes_of(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace tc
