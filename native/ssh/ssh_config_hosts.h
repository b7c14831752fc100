// The hosts a client configuration names, each with the settings the client would use for it,
// in the terms the catalogue keeps: address, port, login, one key file and one jump host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ssh/ssh_config_file.h"

namespace tc {

struct SshConfigJump {
    std::string host;
    std::uint16_t port = 22;
    std::string user;
    std::optional<std::string> key_path;
};

struct SshConfigHost {
    std::string name;  // the name on the "Host" line
    std::string host;  // HostName, else the name
    std::uint16_t port = 22;
    std::string user;                     // User, else the local account's name
    std::optional<std::string> key_path;  // the first IdentityFile
    std::optional<SshConfigJump> jump;    // a ProxyJump of one hop
    // Keywords of the options that apply to the host but have no place in the catalogue, each
    // once, as first written.
    std::vector<std::string> left_out;
    // Why the host cannot be imported at all.
    std::optional<std::string> refused;
};

// What the client fills in that the file does not say.
struct SshConfigDefaults {
    std::string home;        // for "~" and "%d" in key paths
    std::string local_user;  // the login when no User applies
};

// Every name of a "Host" line that names one host (no wildcard, no negation), once, in the
// order of the file, resolved as the client resolves it: every block whose patterns match the
// name contributes, and the first value of each option wins. A jump host named by ProxyJump is
// resolved the same way, with the user and port written in the ProxyJump winning.
std::vector<SshConfigHost> ssh_config_hosts(const std::vector<ConfigLine>& lines,
                                            const SshConfigDefaults& defaults);

}  // namespace tc
