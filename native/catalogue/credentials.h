// Protection of the catalogue's password columns. A protected value is "tc1:" followed by the
// base64 of a fresh 12-byte nonce, the AES-256-GCM ciphertext and its 16-byte tag. A value without
// that prefix was written before passwords were protected and is the password itself; it gets
// protected the next time its row is written.
#pragma once

#include <openssl/evp.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/key_store.h"
#include "common/result.h"

namespace tc {

class CredentialCipher {
  public:
    using KeyLoader = std::function<Result<CredentialKey>()>;

    // The key is asked of `loader` on the first value that needs it, never at start-up, and kept
    // once it has been had; a failed attempt is tried again on the next value.
    explicit CredentialCipher(KeyLoader loader);

    Result<std::string> protect(std::string_view clear);
    // The password of a stored value: decrypted when protected, as it is when plain. A protected
    // value that does not decrypt (another key, damaged text) is an error, never other text.
    Result<std::string> reveal(std::string_view stored);

    // The same for a nullable column: NULL stays NULL.
    Result<std::optional<std::string>> protect_column(const std::optional<std::string>& clear);
    Result<std::optional<std::string>> reveal_column(const std::optional<std::string>& stored);

    static bool is_protected(std::string_view stored);
    static constexpr std::string_view protected_prefix = "tc1:";

  private:
    struct CipherFree {
        void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
    };

    Result<CredentialKey> key();

    KeyLoader loader_;
    std::mutex key_mu_;
    std::optional<CredentialKey> key_;
    // Fetched once: fetching the algorithm on every value costs more than the encryption.
    std::unique_ptr<EVP_CIPHER, CipherFree> aes_gcm_;
};

}  // namespace tc
