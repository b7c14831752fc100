// The commands on servers. Passwords come from the page in the clear, are written protected and
// are given back in the clear.
#pragma once

#include <cstdint>
#include <vector>

#include "catalogue/db_state.h"
#include "catalogue/record_args.h"
#include "catalogue/records.h"
#include "common/result.h"

namespace tc {

// Ungrouped servers first, then group by group (by the group's sort_order and name), each group's
// servers by sort_order and name.
Result<std::vector<Server>> db_get_servers(DbState& state);
Result<Server> db_add_server(DbState& state, ServerInput server);
// Rewrites every column of the server: optional values left out are cleared.
Status db_update_server(DbState& state, ServerInput server);
// Its services, server users and service links go with it (the schema's cascades).
Status db_delete_server(DbState& state, std::int64_t id);

}  // namespace tc
