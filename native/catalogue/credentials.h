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

    // Reveals the values of one listing. The key is asked for once, on the first protected value,
    // so a key that cannot be had costs one attempt per listing rather than one per value.
    class Reader {
      public:
        explicit Reader(CredentialCipher& cipher) : cipher_(cipher) {}
        Result<std::optional<std::string>> reveal_column(const std::optional<std::string>& stored);
        // Reveals `column` in place. False when it does not decrypt (the key is away or another
        // one, the value is damaged): the column is then null, so one bad value never hides the
        // rest of a listing.
        bool reveal_in_place(std::optional<std::string>& column);

      private:
        CredentialCipher& cipher_;
        std::optional<Result<CredentialKey>> key_;
    };

    // Why the key cannot be had (asking for it once more when it has not been had yet); nothing
    // when it can.
    std::optional<std::string> key_problem();

    // Puts a new key in place of the current one. `renew` gets the current key when it can be
    // had, stores everything under the new key and returns it; no value is protected or revealed
    // while it runs, so none is protected under a key that is on its way out.
    using Renewal = std::function<Result<CredentialKey>(const std::optional<CredentialKey>& old)>;
    Status replace_key(const Renewal& renew);

    // Sealing and opening under a given key, for a renewal that holds both keys.
    Result<std::string> protect_with(const CredentialKey& key, std::string_view clear);
    Result<std::string> reveal_with(const CredentialKey& key, std::string_view stored);

    static bool is_protected(std::string_view stored);
    static constexpr std::string_view protected_prefix = "tc1:";

  private:
    struct CipherFree {
        void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
    };

    Result<CredentialKey> key();
    Result<CredentialKey> key_locked();

    KeyLoader loader_;
    std::mutex key_mu_;
    std::optional<CredentialKey> key_;
    std::optional<std::string> key_problem_;
    // Fetched once: fetching the algorithm on every value costs more than the encryption.
    std::unique_ptr<EVP_CIPHER, CipherFree> aes_gcm_;
};

}  // namespace tc
