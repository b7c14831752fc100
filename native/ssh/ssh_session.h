// Authenticated libssh2 sessions for the file side, directly or through a jump host.
//
// Every call opens new connections and blocks its thread until the session is ready or has
// failed (at most the connect time-out per step); nothing is cached. A returned session is in
// blocking mode, has passed the host-key check and is authenticated; its owner may open channels
// on it at once. Every blocking call on it, its jump session's included, gives up with
// LIBSSH2_ERROR_TIMEOUT after the call time-out: a server that stops answering cannot hold a
// thread for ever.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "ssh/connection_settings.h"
#include "ssh/libssh2_handles.h"

namespace tc {

struct SessionTimeouts {
    // The TCP connect, and then each of the handshake and the login; the terminals' ssh is given
    // ConnectTimeout=10 alike.
    std::chrono::milliseconds connect{10'000};
    // Any single blocking call once the session is made.
    std::chrono::milliseconds call{30'000};
};

// The jump host named by the tunnel settings, or "SSH 터널 호스트가 필요합니다." /
// "SSH 터널 사용자명이 필요합니다." when host or user is absent or only white space.
Result<TunnelEndpoint> require_tunnel_endpoint(const std::optional<std::string>& tunnel_host,
                                               std::optional<std::uint16_t> tunnel_port,
                                               const std::optional<std::string>& tunnel_user);

// A direct session, or one carried through the jump host when the tunnel is enabled. A
// tunnelled session's jump session belongs to a forwarder thread that ends once the returned
// session has been released.
Result<SshSession> make_ssh_session_with_optional_tunnel(const ConnectionSettings& settings,
                                                         const SessionTimeouts& timeouts = {});

}  // namespace tc
