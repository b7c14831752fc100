/*
 * Encrypts a text under a passphrase into a JSON envelope, and reverses that. Sealing draws a
 * fresh salt and nonce, derives the key, builds the header and encrypts with that header as
 * associated data. Opening checks the envelope's fields first, because they come from a file, then
 * derives the key from the file's own salt and cost and rebuilds the same header. Both directions
 * share header() and derive(), so a change to either can make envelopes already written
 * unreadable.
 */
#include "catalogue/backup_envelope.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "catalogue/openssl_text.h"
#include "catalogue/texts.h"
#include "common/base64.h"
#include "common/json.h"

namespace tc {

namespace {

constexpr char format_name[] = "tidecrest-backup";
constexpr int format_version = 2;
constexpr char kdf_name[] = "scrypt";
constexpr char cipher_name[] = "aes-256-gcm";

// N = 2^15, r = 8, p = 1: about 32 MiB and a tenth of a second on the machines we build on, the
// cost OpenSSL's own documentation gives for interactive use.
constexpr std::uint64_t seal_n = 1u << 15;
constexpr std::uint64_t seal_r = 8;
constexpr std::uint64_t seal_p = 1;
// Sealing writes exactly this many bytes; opening accepts a longer salt but no shorter one, while
// the nonce must match its size exactly.
constexpr std::size_t salt_size = 16;
constexpr std::size_t nonce_size = 12;
constexpr std::size_t tag_size = 16;

// What an envelope from elsewhere may ask for: scrypt needs 128·N·r bytes, and a file must not
// make the program take gigabytes or minutes before it can say the passphrase is wrong.
constexpr std::uint64_t max_n = 1u << 20;
constexpr std::uint64_t max_r = 32;
constexpr std::uint64_t max_p = 16;
// Used twice: params_of refuses a cost whose 128·N·r exceeds it, and derive hands it to OpenSSL as
// the limit. It has to be given there, since the cost used for sealing needs slightly more than
// OpenSSL's default of 32 MiB.
constexpr std::uint64_t max_memory = 256ull << 20;

// Wipes the derived key and the passphrase's own copy when they go out of scope.
class Wiped {
  public:
    // Keeps only the address, so the buffer must outlive this object and must not be reallocated
    // or moved from meanwhile.
    Wiped(void* data, std::size_t size) : data_(data), size_(size) {}
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;
    // OPENSSL_cleanse rather than memset, which a compiler may drop for memory that is about to be
    // released.
    ~Wiped() { OPENSSL_cleanse(data_, size_); }

  private:
    void* data_;
    std::size_t size_;
};

using Key = std::array<unsigned char, 32>;

struct Params {
    std::uint64_t n;
    std::uint64_t r;
    std::uint64_t p;
};

// A wrong passphrase is no failure here: it simply yields another key, and the mismatch shows only
// when open_backup checks the tag.
Status derive(const std::string& passphrase, const std::vector<unsigned char>& salt, Params c,
              Key& key) {
    if (EVP_PBE_scrypt(passphrase.data(), passphrase.size(), salt.data(), salt.size(), c.n, c.r,
                       c.p, max_memory, key.data(), key.size()) != 1) {
        return fail(texts::backup_crypto_failed(openssl_error_text()));
    }
    return {};
}

// The fields before `data`, in their order; their compact JSON is the associated data.
json header(const std::string& salt, Params c, const std::string& nonce) {
    // The result must be the same byte for byte when sealing and when opening, so adding, renaming
    // or reordering a field breaks existing envelopes.
    return json{{"format", format_name},
                {"version", format_version},
                {"kdf", kdf_name},
                {"salt", salt},
                {"n", c.n},
                {"r", c.r},
                {"p", c.p},
                {"cipher", cipher_name},
                {"nonce", nonce}};
}

// Negative numbers, fractions and numbers written as strings count as absent, so callers handle
// one case: no value.
std::optional<std::uint64_t> count_field(const json& e, const char* key) {
    auto it = e.find(key);
    if (it == e.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
}

std::optional<std::string> text_field(const json& e, const char* key) {
    auto it = e.find(key);
    if (it == e.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

Result<Params> params_of(const json& e) {
    // An absent field compares unequal to the expected name, so it is refused like a wrong one.
    // The format goes first, to tell a foreign file from an envelope of another version.
    if (text_field(e, "format") != format_name) return fail(texts::backup_not_envelope);
    auto version = count_field(e, "version");
    if (version != std::uint64_t{format_version}) {
        return fail(texts::backup_unsupported("version " + e.value("version", json()).dump()));
    }
    if (auto kdf = text_field(e, "kdf"); kdf != kdf_name) {
        return fail(texts::backup_unsupported("kdf " + kdf.value_or("?")));
    }
    if (auto cipher = text_field(e, "cipher"); cipher != cipher_name) {
        return fail(texts::backup_unsupported("cipher " + cipher.value_or("?")));
    }
    auto n = count_field(e, "n");
    auto r = count_field(e, "r");
    auto p = count_field(e, "p");
    if (!n || !r || !p) return fail(texts::backup_not_envelope);
    // A power of two has a single bit set, so n & (n - 1) clears it: 32768 & 32767 is 0, while
    // 24576 & 24575 leaves 16384. The test for n >= 2 is needed because 0 and 1 would pass the bit
    // test.
    const bool power_of_two = *n >= 2 && (*n & (*n - 1)) == 0;
    // The product comes last, once n and r are bounded, so it is at most 2^32 and cannot overflow.
    // It also catches pairs that pass singly: n = 2^20 with r = 8 would need 1 GiB.
    if (!power_of_two || *n > max_n || *r < 1 || *r > max_r || *p < 1 || *p > max_p ||
        128 * *n * *r > max_memory) {
        return fail(texts::backup_unsupported("scrypt n=" + std::to_string(*n) + " r=" +
                                              std::to_string(*r) + " p=" + std::to_string(*p)));
    }
    return Params{*n, *r, *p};
}

}  // namespace

Result<std::string> seal_backup(std::string passphrase, std::string content) {
    // Set up before the first return, so the copy is wiped on every path out.
    Wiped wipe_passphrase(passphrase.data(), passphrase.size());
    if (passphrase.empty()) return fail(texts::backup_empty_passphrase);

    std::vector<unsigned char> salt(salt_size);
    std::array<unsigned char, nonce_size> nonce{};
    // Both are drawn anew for each envelope; GCM must never use the same nonce twice under one
    // key.
    if (RAND_bytes(salt.data(), salt_size) != 1 || RAND_bytes(nonce.data(), nonce_size) != 1) {
        return fail(texts::backup_crypto_failed(openssl_error_text()));
    }
    const Params cost{seal_n, seal_r, seal_p};
    Key key{};
    Wiped wipe_key(key.data(), key.size());
    if (auto st = derive(passphrase, salt, cost, key); !st) return std::move(st).error();

    json envelope = header(base64_encode(salt.data(), salt.size()), cost,
                           base64_encode(nonce.data(), nonce.size()));
    // Taken before `data` is added, because opening rebuilds exactly these fields.
    const std::string aad = envelope.dump();
    // GCM adds no padding, so a 100-byte document gives 116 bytes: the ciphertext, then the tag at
    // offset 100.
    std::vector<unsigned char> sealed(content.size() + tag_size);
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int aad_len = 0;
    int final_len = 0;
    // The update with a null output feeds the associated data and must precede the content. The
    // tag exists only after the final call.
    const bool ok =
        ctx &&
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1 &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &aad_len, bytes_of(aad),
                          static_cast<int>(aad.size())) == 1 &&
        EVP_EncryptUpdate(ctx.get(), sealed.data(), &len, bytes_of(content),
                          static_cast<int>(content.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), sealed.data() + len, &final_len) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tag_size,
                            sealed.data() + content.size()) == 1;
    if (!ok) return fail(texts::backup_crypto_failed(openssl_error_text()));
    envelope["data"] = base64_encode(sealed.data(), sealed.size());
    return envelope.dump(2);
}

Result<std::string> open_backup(std::string passphrase, std::string envelope) {
    Wiped wipe_passphrase(passphrase.data(), passphrase.size());
    // With exceptions off, malformed JSON gives a discarded value, which is not an object and so
    // is refused below.
    const json e = json::parse(envelope, nullptr, false);
    if (!e.is_object()) return fail(texts::backup_not_envelope);
    auto cost = params_of(e);
    if (!cost) return std::move(cost).error();
    auto salt_text = text_field(e, "salt");
    auto nonce_text = text_field(e, "nonce");
    auto data_text = text_field(e, "data");
    if (!salt_text || !nonce_text || !data_text) return fail(texts::backup_not_envelope);
    auto salt = base64_decode(*salt_text);
    auto nonce = base64_decode(*nonce_text);
    auto sealed = base64_decode(*data_text);
    // Besides refusing damaged fields, this keeps body_size below from wrapping under zero.
    if (!salt || salt->size() < salt_size || !nonce || nonce->size() != nonce_size || !sealed ||
        sealed->size() < tag_size) {
        return fail(texts::backup_not_envelope);
    }

    Key key{};
    Wiped wipe_key(key.data(), key.size());
    if (auto st = derive(passphrase, *salt, *cost, key); !st) return std::move(st).error();

    // Rebuilt from the parsed values, not cut from the file, so the file's indentation does not
    // matter. The salt and nonce go in as the text that was read, not re-encoded.
    const std::string aad = header(*salt_text, *cost, *nonce_text).dump();
    const std::size_t body_size = sealed->size() - tag_size;
    std::string clear(body_size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(clear.data());
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int aad_len = 0;
    int final_len = 0;
    const bool set_up =
        ctx &&
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce->data()) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &aad_len, bytes_of(aad),
                          static_cast<int>(aad.size())) == 1 &&
        EVP_DecryptUpdate(ctx.get(), out, &len, sealed->data(), static_cast<int>(body_size)) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tag_size,
                            sealed->data() + body_size) == 1;
    if (!set_up) return fail(texts::backup_crypto_failed(openssl_error_text()));
    // The tag is checked here: another passphrase or any changed field fails it.
    if (EVP_DecryptFinal_ex(ctx.get(), out + len, &final_len) != 1) {
        // Empties OpenSSL's error queue, so that a later unrelated failure does not report this
        // one. The text decrypted so far is unverified and is wiped, not returned.
        ERR_clear_error();
        OPENSSL_cleanse(clear.data(), clear.size());
        return fail(texts::backup_wrong_passphrase);
    }
    return clear;
}

}  // namespace tc
