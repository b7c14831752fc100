// Trust on first use of SSH host keys against the system client's known-hosts files, the same
// policy the terminals give the system client ("StrictHostKeyChecking=accept-new").
//
// The files are read here line by line in OpenSSH's format: host lists with wildcards and
// negations, hashed names ("|1|salt|hash"), and the "@revoked" and "@cert-authority" markers.
// libssh2's own reader stops at the first line it does not understand and knows no markers, so
// it is not used; new hosts are appended as one line and the rest of the file is left as it is.
#pragma once

#include <libssh2.h>

#include <cstdint>
#include <string>

#include "common/result.h"

namespace tc {

// Before the handshake: ask first for the host-key kinds the files already hold for this host,
// so that a host recorded with only its ECDSA or RSA key shows that key; then the rest in the
// order OpenSSH records them (libssh2's own order puts ECDSA before ed25519).
void prefer_known_host_keys(LIBSSH2_SESSION* session, const std::string& host, std::uint16_t port);

// After the handshake: a revoked key is refused; a recorded host must show a recorded key; a
// host recorded only with keys of other kinds is refused, not taken as new; an unknown host is
// accepted and recorded in the user's file.
Status check_known_host(LIBSSH2_SESSION* session, const std::string& host, std::uint16_t port);

}  // namespace tc
