// What a forward's fields must be, in the words of the bridge's refusals ("... must be an object
// whose \"listen_port\" is <this>"), and the restore's refusal of a forward without its server.
#pragma once

namespace tc::texts {

inline constexpr char rule_forward_kind[] = "\"local\", \"remote\" or \"dynamic\"";
// Letters, digits and ".-_:" only: the address is one field of "-L address:port:host:port", where
// a "/" would make a socket path of it and white space or a leading "-" another argument.
inline constexpr char rule_forward_address[] =
    "a host name or IP address (letters, digits and \".-_:\", not starting with \"-\")";
inline constexpr char rule_forward_name[] = "a name that is not empty";
inline constexpr char rule_forward_target[] =
    "an object with \"target_host\" and \"target_port\" for a local or remote forward";
inline constexpr char restore_kind_forward[] = "포워딩";
inline constexpr char restore_forward_server_missing[] =
    "an object whose \"server_id\" is the id of a server in the backup";

}  // namespace tc::texts
