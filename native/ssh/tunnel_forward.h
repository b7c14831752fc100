// The jump-host forwarder: carries one local stream over a direct TCP/IP channel of the jump
// session to the target server.
#pragma once

#include <cstdint>
#include <string>

#include "common/unique_fd.h"
#include "ssh/libssh2_handles.h"

namespace tc {

// Starts the forwarder on a thread of its own and returns at once. It opens a direct TCP/IP
// channel on `jump` to host:port (as the jump host resolves them) and copies bytes both ways
// between `local` and the channel until the local peer closes its end, also while a silent jump
// host holds up both directions (the blocking calls that close the channel and the jump session
// then end at the session's time-out). If the channel cannot be opened, or either side fails, it
// closes `local`, so the session on the other end of `local` fails. It owns `jump` and releases
// it when it ends.
//
// `local` is one end of a connected socket pair: there is no listening socket that another local
// process could reach first and so ride on our authenticated jump session.
void start_sftp_tunnel_forward(UniqueFd local, SshSession jump, std::string host,
                               std::uint16_t port);

}  // namespace tc
