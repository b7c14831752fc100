// Trust on first use of SSH host keys against the system client's known-hosts file, the same
// policy the terminals give the system client ("StrictHostKeyChecking=accept-new").
#pragma once

#include <libssh2.h>

#include <cstdint>
#include <string>

#include "common/result.h"

namespace tc {

// ~/.ssh/known_hosts, with the home folder from HOME (the password database when unset).
std::string known_hosts_path();

// The name the file records a host under: "host" on port 22, "[host]:port" on any other.
std::string known_host_name(const std::string& host, std::uint16_t port);

// Before the handshake: ask for the host-key kinds in the order OpenSSH records them. libssh2's
// own order puts ECDSA first while OpenSSH records ed25519, so a host known to the system client
// would look unknown and get a second key.
void prefer_recordable_host_keys(LIBSSH2_SESSION* session);

// After the handshake: a recorded host must show the recorded key; a host recorded only with
// keys of other kinds counts as changed, not as new; an unknown host is accepted and recorded.
Status check_known_host(LIBSSH2_SESSION* session, const std::string& host, std::uint16_t port);

}  // namespace tc
