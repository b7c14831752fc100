// The SSH client's argument list for one forward.
//
// How the forward is known to be up: "-o PermitLocalCommand=yes -o LocalCommand=echo <line>"
// prints a line of ours once the login has succeeded. The client runs it after it has set up
// the forwards it was asked for: a local or dynamic listener that cannot be opened has ended the
// client before (ExitOnForwardFailure), so for them the line means "listening". A remote forward
// is only asked of the server by then; its answer comes later, and the client (at -v) reports
// it as "remote forward success for: listen ...". The line holds a random part the server never
// sees, so nothing the server sends can pass for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/forward_records.h"
#include "common/result.h"
#include "ssh/connection_settings.h"

namespace tc {

struct ForwardLaunch {
    std::vector<std::string> args;  // after "ssh"
    std::string ready_line;         // printed by the local command
    bool waits_for_server = false;  // remote: the server's answer comes after the line
};

// The one forward option's value: "[address]:port:host:port" for local and remote forwards,
// "[address]:port" for a dynamic one (addresses with ":" in brackets).
Result<std::string> forward_spec(const Forward& forward);

Result<ForwardLaunch> forward_launch(const Forward& forward, const ConnectionSettings& settings,
                                     std::string_view nonce);

// What the client prints when a remote forward is granted (at -v).
inline constexpr std::string_view kRemoteForwardGranted = "remote forward success for: listen ";

}  // namespace tc
