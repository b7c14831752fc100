/*
 * Builds and reads packets whose integers go most significant byte first and whose strings are a
 * 32-bit length followed by the bytes. A Packet grows field by field behind a four-byte gap that
 * finish() fills with the length. A Reader passes every read through take(), which moves the front
 * on and remembers the first failure, so fields must be read in the order they were written.
 */
#include "sftp/sftp_wire.h"

namespace tc::sftp_wire {
namespace {

constexpr std::uint32_t kAttrSize = 0x01;
constexpr std::uint32_t kAttrOwners = 0x02;
constexpr std::uint32_t kAttrPermissions = 0x04;
constexpr std::uint32_t kAttrTimes = 0x08;
constexpr std::uint32_t kAttrExtended = 0x80000000;

void put_u32(std::string& out, std::uint32_t v) {
    // 258 becomes the bytes 0, 0, 1, 2.
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
    out.append(b, 4);
}

}  // namespace

Packet::Packet(Type type) {
    bytes_.assign(4, '\0');
    bytes_.push_back(static_cast<char>(type));
}

Packet::Packet(Type type, std::uint32_t id) : Packet(type) {
    put_u32(bytes_, id);
}

Packet& Packet::u32(std::uint32_t v) {
    put_u32(bytes_, v);
    return *this;
}

Packet& Packet::u64(std::uint64_t v) {
    put_u32(bytes_, static_cast<std::uint32_t>(v >> 32));
    put_u32(bytes_, static_cast<std::uint32_t>(v));
    return *this;
}

Packet& Packet::str(std::string_view s) {
    put_u32(bytes_, static_cast<std::uint32_t>(s.size()));
    bytes_.append(s);
    return *this;
}

Packet& Packet::attrs(const Attributes& a) {
    std::uint32_t flags = 0;
    if (a.size) flags |= kAttrSize;
    if (a.permissions) flags |= kAttrPermissions;
    // The protocol sends both times or neither.
    if (a.atime && a.mtime) flags |= kAttrTimes;
    // The flags come first because they tell the receiver which fields follow; the fields after
    // them must keep the order Reader::attrs() reads.
    u32(flags);
    if (a.size) u64(*a.size);
    if (a.permissions) u32(*a.permissions);
    if (flags & kAttrTimes) u32(*a.atime).u32(*a.mtime);
    return *this;
}

std::string Packet::finish() {
    // The length does not count its own four bytes: a type and one u32 make 9 bytes here, and the
    // length says 5.
    const auto length = static_cast<std::uint32_t>(bytes_.size() - 4);
    std::string head;
    put_u32(head, length);
    bytes_.replace(0, 4, head);
    return std::move(bytes_);
}

std::string_view Reader::take(std::size_t n) {
    if (!ok_ || rest_.size() < n) {
        // Emptying the rest makes the failure stick: a later, shorter read cannot succeed on bytes
        // that are out of step.
        ok_ = false;
        rest_ = {};
        return {};
    }
    auto out = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return out;
}

std::uint8_t Reader::u8() {
    auto b = take(1);
    return b.empty() ? 0 : static_cast<std::uint8_t>(b[0]);
}

std::uint32_t Reader::u32() {
    auto b = take(4);
    if (b.empty()) return 0;
    std::uint32_t v = 0;
    // Without the cast, a char of 0x80 or more could be sign-extended and overwrite the higher
    // bytes.
    for (char c : b) v = (v << 8) | static_cast<std::uint8_t>(c);
    return v;
}

std::uint64_t Reader::u64() {
    const std::uint64_t high = u32();
    return (high << 32) | u32();
}

std::string_view Reader::str() {
    // The view points into the packet's body, so it must not outlive it.
    return take(u32());
}

Attributes Reader::attrs() {
    Attributes a;
    const std::uint32_t flags = u32();
    if (flags & kAttrSize) a.size = u64();
    if (flags & kAttrOwners) {
        // The two owner ids are read only to reach the fields behind them.
        u32();
        u32();
    }
    if (flags & kAttrPermissions) a.permissions = u32();
    if (flags & kAttrTimes) {
        a.atime = u32();
        a.mtime = u32();
    }
    if (flags & kAttrExtended) {
        // Testing ok_ ends the loop at the first short read, however large the count the packet
        // claims.
        for (std::uint32_t n = u32(); n > 0 && ok_; --n) {
            str();
            str();
        }
    }
    return a;
}

}  // namespace tc::sftp_wire
