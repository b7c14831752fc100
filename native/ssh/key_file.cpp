#include "ssh/key_file.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <string_view>

#include "common/base64.h"

namespace tc {
namespace {

constexpr std::string_view kOpensshBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view kOpensshEnd = "-----END OPENSSH PRIVATE KEY-----";
constexpr std::string_view kPemRsaBegin = "-----BEGIN RSA PRIVATE KEY-----";
constexpr std::string_view kMagic{"openssh-key-v1\0", 15};
constexpr std::size_t kMaxKeyFileBytes = 1 << 20;

// Reads the length-prefixed strings of OpenSSH's key format.
class Reader {
  public:
    explicit Reader(std::string_view data) : data_(data) {}
    bool skip(std::size_t n) {
        if (data_.size() < n) return false;
        data_.remove_prefix(n);
        return true;
    }
    std::optional<std::uint32_t> u32() {
        if (data_.size() < 4) return std::nullopt;
        const auto b = [&](int i) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(data_[i]));
        };
        const std::uint32_t v = b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
        data_.remove_prefix(4);
        return v;
    }
    std::optional<std::string_view> string() {
        auto n = u32();
        if (!n || data_.size() < *n) return std::nullopt;
        auto s = data_.substr(0, *n);
        data_.remove_prefix(*n);
        return s;
    }

  private:
    std::string_view data_;
};

// The file's base64 body, which is broken into lines.
std::optional<std::string> decode_base64_lines(std::string_view text) {
    std::string compact;
    for (char c : text) {
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t') compact.push_back(c);
    }
    if (compact.empty()) return std::nullopt;
    auto bytes = base64_decode(compact);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// The key kind named in the public key of an OpenSSH-format file: cipher, KDF and its options,
// the number of keys, then the first public key, whose first field is its kind.
std::optional<std::string> openssh_key_kind(std::string_view file) {
    const auto begin = file.find(kOpensshBegin);
    const auto end = file.find(kOpensshEnd);
    if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) {
        return std::nullopt;
    }
    const auto body = file.substr(begin + kOpensshBegin.size(), end - begin - kOpensshBegin.size());
    auto blob = decode_base64_lines(body);
    if (!blob || std::string_view(*blob).substr(0, kMagic.size()) != kMagic) return std::nullopt;
    Reader r(*blob);
    r.skip(kMagic.size());
    if (!r.string() || !r.string() || !r.string() || !r.u32()) return std::nullopt;
    auto public_key = r.string();
    if (!public_key) return std::nullopt;
    auto kind = Reader(*public_key).string();
    if (!kind) return std::nullopt;
    return std::string(*kind);
}

}  // namespace

bool is_rsa_private_key_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string file;
    file.resize(kMaxKeyFileBytes);
    in.read(file.data(), static_cast<std::streamsize>(file.size()));
    file.resize(static_cast<std::size_t>(in.gcount()));
    if (file.find(kPemRsaBegin) != std::string::npos) return true;
    return openssh_key_kind(file) == "ssh-rsa";
}

}  // namespace tc
