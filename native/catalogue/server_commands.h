// The commands on servers. Passwords come from the page in the clear, are written protected and
// are given back in the clear.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/db_state.h"
#include "catalogue/record_args.h"
#include "catalogue/records.h"
#include "common/result.h"

namespace tc {

// A server's passwords as they are stored, protected before the lock is taken: the first
// password may have to wait for the key.
struct ProtectedPasswords {
    std::optional<std::string> password;
    std::optional<std::string> tunnel_password;
};
Result<ProtectedPasswords> protect_passwords(CredentialCipher& cipher, const ServerInput& in);
// Adds one server under the caller's hold of the lock; a group that is gone is refused in words.
// The new server's id.
Result<std::int64_t> insert_server(Db& db, const ServerInput& in, const ProtectedPasswords& p);

// Ungrouped servers first, then group by group (by the group's sort_order and name), each group's
// servers by sort_order and name.
Result<std::vector<Server>> db_get_servers(DbState& state);
Result<Server> db_add_server(DbState& state, ServerInput server);
// Rewrites every column of the server: optional values left out are cleared.
Status db_update_server(DbState& state, ServerInput server);
// Its services, server users and service links go with it (the schema's cascades).
Status db_delete_server(DbState& state, std::int64_t id);

}  // namespace tc
