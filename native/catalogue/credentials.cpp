/*
 * Seals single values with AES-256-GCM under one key and reveals them again. A sealed value is a
 * prefix followed by base64 of nonce, ciphertext and tag; a value without the prefix counts as
 * plain and is handed back as it is. The key is loaded on first need and kept under key_mu_, and
 * callers receive a copy, so encryption runs outside the lock. Reader keeps its own copy of the
 * key for revealing many values in a row.
 */
#include "catalogue/credentials.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <vector>

#include "catalogue/openssl_text.h"
#include "catalogue/texts.h"
#include "common/base64.h"

namespace tc {

namespace {

constexpr std::size_t nonce_size = 12;
constexpr std::size_t tag_size = 16;

}  // namespace

// The loader is not run here. A failed fetch of the cipher is not reported here either: it leaves
// aes_gcm_ null, which protect_with and reveal_with test on each call.
CredentialCipher::CredentialCipher(KeyLoader loader)
    : loader_(std::move(loader)), aes_gcm_(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr)) {}

bool CredentialCipher::is_protected(std::string_view stored) {
    return stored.starts_with(protected_prefix);
}

Result<CredentialKey> CredentialCipher::key() {
    std::lock_guard lock(key_mu_);
    return key_locked();
}

// The caller must hold key_mu_. Success is remembered but failure is not: key_ stays empty, so the
// next call runs the loader again.
Result<CredentialKey> CredentialCipher::key_locked() {
    if (!key_) {
        auto loaded = loader_();
        if (!loaded) {
            key_problem_ = loaded.error().message();
            return fail(texts::credential_key_unavailable(loaded.error().message()));
        }
        key_ = *loaded;
        key_problem_.reset();
    }
    return *key_;
}

// Tries to load the key if there is none yet, so asking can itself clear the problem. The answer
// is the loader's own message, without the wording key() puts around it.
std::optional<std::string> CredentialCipher::key_problem() {
    std::lock_guard lock(key_mu_);
    if (key_locked()) return std::nullopt;
    return key_problem_;
}

// The lock is held while `renew` runs, so no other thread can fetch the old key in the meantime. A
// key that cannot be loaded is passed as no value, which still lets a new one be set. If `renew`
// fails, key_ stays as it was.
Status CredentialCipher::replace_key(const Renewal& renew) {
    std::lock_guard lock(key_mu_);
    auto current = key_locked();
    auto renewed = renew(current ? std::optional<CredentialKey>(*current) : std::nullopt);
    if (!renewed) return std::move(renewed).error();
    key_ = *renewed;
    key_problem_.reset();
    return {};
}

Result<std::string> CredentialCipher::protect(std::string_view clear) {
    auto k = key();
    if (!k) return std::move(k).error();
    return protect_with(*k, clear);
}

Result<std::string> CredentialCipher::protect_with(const CredentialKey& key,
                                                   std::string_view clear) {
    // nonce ‖ ciphertext ‖ tag; GCM's ciphertext is as long as the text.
    std::vector<unsigned char> sealed(nonce_size + clear.size() + tag_size);
    // For an 8-byte text the buffer has 36 bytes: nonce at 0, body at 12, tag at 20.
    unsigned char* nonce = sealed.data();
    unsigned char* body = nonce + nonce_size;
    unsigned char* tag = body + clear.size();
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int final_len = 0;
    // The random nonce is drawn into the buffer before it is used, so sealing the same text twice
    // gives different values.
    const bool sealed_ok =
        ctx && aes_gcm_ && RAND_bytes(nonce, nonce_size) == 1 &&
        EVP_EncryptInit_ex2(ctx.get(), aes_gcm_.get(), key.data(), nonce, nullptr) == 1 &&
        EVP_EncryptUpdate(ctx.get(), body, &len, bytes_of(clear), static_cast<int>(clear.size())) ==
            1 &&
        EVP_EncryptFinal_ex(ctx.get(), body + len, &final_len) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tag_size, tag) == 1;
    if (!sealed_ok) return fail(texts::credential_unprotectable(openssl_error_text()));
    return std::string(protected_prefix) + base64_encode(sealed.data(), sealed.size());
}

namespace {

// The nonce, ciphertext and tag of a protected value, checked for shape before any key is needed.
Result<std::vector<unsigned char>> sealed_bytes(std::string_view stored) {
    // The caller must have checked the prefix: its length is cut off without looking.
    auto sealed = base64_decode(stored.substr(CredentialCipher::protected_prefix.size()));
    if (!sealed) return fail(texts::credential_unreadable(texts::credential_not_base64));
    // The shortest valid value is 28 bytes, an empty text with its nonce and tag. Without this
    // check, body_size in reveal_with would wrap under zero.
    if (sealed->size() < nonce_size + tag_size) {
        return fail(texts::credential_unreadable(texts::credential_too_short));
    }
    return std::move(*sealed);
}

}  // namespace

Result<std::string> CredentialCipher::reveal(std::string_view stored) {
    if (!is_protected(stored)) return std::string(stored);
    // Checked ahead of key(), so a damaged value is reported as such without running the loader.
    // reveal_with decodes it again, as it can also be called directly.
    if (auto shape = sealed_bytes(stored); !shape) return std::move(shape).error();
    auto k = key();
    if (!k) return std::move(k).error();
    return reveal_with(*k, stored);
}

Result<std::string> CredentialCipher::reveal_with(const CredentialKey& key,
                                                  std::string_view stored) {
    if (!is_protected(stored)) return std::string(stored);
    auto sealed = sealed_bytes(stored);
    if (!sealed) return std::move(sealed).error();

    const std::size_t body_size = sealed->size() - nonce_size - tag_size;
    unsigned char* nonce = sealed->data();
    unsigned char* body = nonce + nonce_size;
    unsigned char* tag = body + body_size;
    std::string clear(body_size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(clear.data());
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int final_len = 0;
    const bool set_up =
        ctx && aes_gcm_ &&
        EVP_DecryptInit_ex2(ctx.get(), aes_gcm_.get(), key.data(), nonce, nullptr) == 1 &&
        EVP_DecryptUpdate(ctx.get(), out, &len, body, static_cast<int>(body_size)) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tag_size, tag) == 1;
    if (!set_up) return fail(texts::credential_unreadable(openssl_error_text()));
    // The tag is checked here: another key or any changed byte fails it.
    if (EVP_DecryptFinal_ex(ctx.get(), out + len, &final_len) != 1) {
        // The mismatch has its own text, so OpenSSL's queued errors are dropped instead of
        // surfacing in a later failure.
        ERR_clear_error();
        return fail(texts::credential_unreadable(texts::credential_mismatch));
    }
    return clear;
}

Result<std::optional<std::string>> CredentialCipher::Reader::reveal_column(
    const std::optional<std::string>& stored) {
    if (!stored || !is_protected(*stored)) return stored;
    if (auto shape = sealed_bytes(*stored); !shape) return std::move(shape).error();
    // The outcome is kept even when it is a failure, so one Reader asks for the key at most once
    // and repeats the same error for later values. It also goes on using that key if replace_key
    // runs meanwhile.
    if (!key_) key_ = cipher_.key();
    if (!*key_) return key_->error();
    auto r = cipher_.reveal_with(**key_, *stored);
    if (!r) return std::move(r).error();
    return std::optional<std::string>{std::move(*r)};
}

// A value that cannot be revealed becomes null and the answer is false; a column that was null
// already gives true, so only the result tells the two apart.
bool CredentialCipher::Reader::reveal_in_place(std::optional<std::string>& column) {
    auto revealed = reveal_column(column);
    column = revealed ? std::move(*revealed) : std::nullopt;
    return revealed.ok();
}

// Null stays null, while an empty string is sealed like any other text, so the two remain distinct
// when read back.
Result<std::optional<std::string>> CredentialCipher::protect_column(
    const std::optional<std::string>& clear) {
    if (!clear) return std::optional<std::string>{};
    auto r = protect(*clear);
    if (!r) return std::move(r).error();
    return std::optional<std::string>{std::move(*r)};
}

Result<std::optional<std::string>> CredentialCipher::reveal_column(
    const std::optional<std::string>& stored) {
    if (!stored) return std::optional<std::string>{};
    auto r = reveal(*stored);
    if (!r) return std::move(r).error();
    return std::optional<std::string>{std::move(*r)};
}

}  // namespace tc
