// Restoring a backup's groups and servers in one go. Every entry is checked first, by the same
// decoder and rules the bridge applies to a server the page sends; when any entry is refused the
// answer names each refused entry and why, and nothing is touched. Otherwise the whole restore
// (the deletions of "replace" included) is one transaction: a failure half-way, such as a group
// name the catalogue already has in "merge" mode, leaves the catalogue as it was.
#pragma once

#include <optional>
#include <string>

#include "catalogue/db_state.h"
#include "catalogue/record_args.h"
#include "common/json.h"
#include "common/result.h"

namespace tc {

// `mode` is "replace" (the catalogue's groups and servers, with their services and extra users,
// are deleted first) or "merge". Groups are created parents first; entries' ids, parent_id and
// group_id refer to the file's own groups, and one that names none leaves the group top-level or
// the server ungrouped. A backup's forwards (none in older backups) name their server by the
// file's own server id. Answers {"groups": n, "servers": m, "forwards": k}, the numbers of
// entries in the file.
Result<json> db_restore_catalogue(DbState& state, std::string mode, BackupEntries groups,
                                  BackupEntries servers, std::optional<BackupEntries> forwards);

}  // namespace tc
