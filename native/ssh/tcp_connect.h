// TCP connections for SSH sessions.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "common/result.h"
#include "common/unique_fd.h"

namespace tc {

// Resolves `host` with the system resolver and tries each address in order until one connects,
// giving each at most `limit` (a silent address fails with ETIMEDOUT's text). The error is the
// last connect's operating-system text, or the resolver's message. The socket
// has TCP_NODELAY set: SSH sends many small packets, and Nagle's delay cuts tunnelled transfers
// to a third.
Result<UniqueFd> connect_tcp(const std::string& host, std::uint16_t port,
                             std::chrono::milliseconds limit);

}  // namespace tc
