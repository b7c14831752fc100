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

// The server as it is stored: its passwords protected, before the lock is taken, since the first
// password may have to wait for the key.
Result<Server> protect_passwords(CredentialCipher& cipher, Server server);
// Adds one server, as protect_passwords gave it, under the caller's hold of the lock; a group
// that is gone is refused in words. The new server's id.
Result<std::int64_t> insert_server(Db& db, const Server& stored);

// Ungrouped servers first, then group by group (by the group's sort_order and name), each group's
// servers by sort_order and name.
Result<std::vector<Server>> db_get_servers(DbState& state);
Result<Server> db_add_server(DbState& state, Server server);
// Rewrites every column of the server: optional values left out are cleared.
Status db_update_server(DbState& state, Server server);
// Its services, server users and service links go with it (the schema's cascades).
Status db_delete_server(DbState& state, std::int64_t id);

}  // namespace tc
