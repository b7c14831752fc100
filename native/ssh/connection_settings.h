// The settings of one catalogued login, as the page sends them to connect_server and
// sftp_connect, decoded as one value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/args.h"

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

// The page sends the settings spread among the command's other arguments, under these keys.
template <>
struct SpreadArgs<ConnectionSettings> {
    static Result<ConnectionSettings> decode(const json& args, std::string_view command) {
        using S = ConnectionSettings;
        return decode_fields(
            args, command, arg_field("host", &S::host), arg_field("port", &S::port),
            arg_field("user", &S::user), arg_field("authType", &S::auth_type),
            arg_field("password", &S::password), arg_field("keyPath", &S::key_path),
            arg_field("tunnelEnabled", &S::tunnel_enabled),
            arg_field("tunnelHost", &S::tunnel_host), arg_field("tunnelPort", &S::tunnel_port),
            arg_field("tunnelUser", &S::tunnel_user),
            arg_field("tunnelAuthType", &S::tunnel_auth_type),
            arg_field("tunnelPassword", &S::tunnel_password),
            arg_field("tunnelKeyPath", &S::tunnel_key_path));
    }
};

// Where the jump host is reached: host and user without surrounding white space.
struct TunnelEndpoint {
    std::string host;
    std::uint16_t port;
    std::string user;

    bool operator==(const TunnelEndpoint&) const = default;
};

}  // namespace tc
