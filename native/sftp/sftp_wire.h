// The SFTP protocol, version 3, as OpenSSH's server speaks it: packets built and read byte by
// byte, for the transfer connection that talks to the server through the system SSH client.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tc::sftp_wire {

enum Type : std::uint8_t {
    kInit = 1,
    kVersion = 2,
    kOpen = 3,
    kClose = 4,
    kRead = 5,
    kWrite = 6,
    kLstat = 7,
    kFstat = 8,
    kSetstat = 9,
    kFsetstat = 10,
    kRemove = 13,
    kRename = 18,
    kStatus = 101,
    kHandle = 102,
    kData = 103,
    kAttrs = 105,
    kExtended = 200,
    kExtendedReply = 201,
};

enum StatusCode : std::uint32_t {
    kOk = 0,
    kEof = 1,
    kNoSuchFile = 2,
    kPermissionDenied = 3,
    kFailure = 4,
};

enum OpenFlag : std::uint32_t {
    kOpenRead = 0x01,
    kOpenWrite = 0x02,
    kOpenCreate = 0x08,
    kOpenTruncate = 0x10,
    kOpenExclusive = 0x20,
};

// The attributes a transfer reads or sets; absent fields are not sent, or were not reported.
struct Attributes {
    std::optional<std::uint64_t> size;
    std::optional<std::uint32_t> permissions;  // the full st_mode, type bits included
    std::optional<std::uint32_t> atime;
    std::optional<std::uint32_t> mtime;
};

// One outgoing packet: the type and request id first, the length filled in by finish().
class Packet {
  public:
    Packet(Type type, std::uint32_t id);
    // The version handshake has no request id.
    explicit Packet(Type type);

    Packet& u32(std::uint32_t v);
    Packet& u64(std::uint64_t v);
    Packet& str(std::string_view s);
    Packet& attrs(const Attributes& a);
    // The bytes to send; the packet is empty afterwards.
    std::string finish();

  private:
    std::string bytes_;
};

// One incoming packet's body (after its length), read front to back. A read past the end leaves
// the reader failed and gives zeroes; callers check ok() once at the end.
class Reader {
  public:
    explicit Reader(std::string_view body) : rest_(body) {}

    std::uint8_t u8();
    std::uint32_t u32();
    std::uint64_t u64();
    std::string_view str();
    Attributes attrs();
    bool empty() const { return rest_.empty(); }
    bool ok() const { return ok_; }

  private:
    std::string_view take(std::size_t n);
    std::string_view rest_;
    bool ok_ = true;
};

}  // namespace tc::sftp_wire
