// The commands on server users: extra logins of a server. There is no command to change one: the
// page replaces all of a server's users at once (delete by server, then add each again).
#pragma once

#include <cstdint>
#include <vector>

#include "catalogue/db_state.h"
#include "catalogue/record_args.h"
#include "catalogue/records.h"
#include "common/result.h"

namespace tc {

// Every server's users, by server_id, sort_order, label.
Result<std::vector<ServerUser>> db_get_all_server_users(DbState& state);
Result<ServerUser> db_add_server_user(DbState& state, ServerUser user);
Status db_delete_server_users_by_server(DbState& state, std::int64_t server_id);

}  // namespace tc
