// The settings of one catalogued login, as the page sends them to connect_server and
// sftp_connect.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tc {

struct ConnectionSettings {
    std::string host;
    std::uint16_t port = 22;
    std::string user;
    std::string auth_type;  // exactly "key" for a private-key login; anything else is a password
    std::optional<std::string> password;
    std::optional<std::string> key_path;  // may begin with "~/"

    bool tunnel_enabled = false;
    std::optional<std::string> tunnel_host;
    std::optional<std::uint16_t> tunnel_port;  // 22 when absent
    std::optional<std::string> tunnel_user;
    std::optional<std::string> tunnel_auth_type;  // "password" when absent
    std::optional<std::string> tunnel_password;
    std::optional<std::string> tunnel_key_path;

    // The jump host's authentication, with its default applied.
    bool tunnel_uses_key() const { return tunnel_auth_type.value_or("password") == "key"; }
};

// Where the jump host is reached: host and user without surrounding white space.
struct TunnelEndpoint {
    std::string host;
    std::uint16_t port;
    std::string user;

    bool operator==(const TunnelEndpoint&) const = default;
};

}  // namespace tc
