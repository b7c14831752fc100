// The commands on server groups. Groups nest through parent_id and form a forest; names are
// unique over all groups, whatever their parent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/db_state.h"
#include "catalogue/records.h"
#include "common/result.h"

namespace tc {

// Adds one group under the caller's hold of the lock; a name another group has is refused in
// words. The new group's id.
Result<std::int64_t> insert_group(Db& db, const std::string& name,
                                  std::optional<std::int64_t> parent_id);

// All groups by sort_order, then name in binary order.
Result<std::vector<Group>> db_get_groups(DbState& state);
Result<Group> db_add_group(DbState& state, std::string name, std::optional<std::int64_t> parent_id);
Status db_update_group(DbState& state, std::int64_t id, std::string name);
// Refuses a move that would make the group its own ancestor.
Status db_move_group(DbState& state, std::int64_t id, std::optional<std::int64_t> parent_id);
// Subgroups become top-level and servers ungrouped (the schema's ON DELETE SET NULL).
Status db_delete_group(DbState& state, std::int64_t id);

}  // namespace tc
