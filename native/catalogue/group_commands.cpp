#include "catalogue/group_commands.h"

#include <set>

#include "catalogue/record_fields.h"
#include "catalogue/texts.h"

namespace tc {

namespace {

// The parent of group `id`, or nothing when it is top-level, unknown or cannot be read: the walk
// of db_move_group ends there and the update's foreign-key check has the last word.
std::optional<std::int64_t> parent_of(Db& db, std::int64_t id) {
    auto stmt = db.prepare("SELECT parent_id FROM groups WHERE id=?1");
    if (!stmt) return std::nullopt;
    auto has_row = stmt->bind(1, id).step();
    if (!has_row || !*has_row) return std::nullopt;
    Row row = stmt->row();
    auto parent = row.opt_int64(0);
    if (!row.status()) return std::nullopt;
    return parent;
}

// Checked before the write so the page can say which name is taken, in words, rather than the
// UNIQUE constraint's text. Under the caller's hold of the lock, so no other write comes between.
Status name_free(Db& db, const std::string& name, std::optional<std::int64_t> except) {
    auto stmt = db.prepare("SELECT 1 FROM groups WHERE name=?1 AND id IS NOT ?2");
    if (!stmt) return std::move(stmt).error();
    auto taken = stmt->bind(1, name).bind(2, except).step();
    if (!taken) return std::move(taken).error();
    if (*taken) return fail(texts::group_name_taken(name));
    return {};
}

}  // namespace

Result<std::int64_t> insert_group(Db& db, const std::string& name,
                                  std::optional<std::int64_t> parent_id) {
    if (auto st = name_free(db, name, std::nullopt); !st) return std::move(st).error();
    return fields::insert_row(db, "groups", Group{0, name, 0, parent_id}, fields::group);
}

Result<std::vector<Group>> db_get_groups(DbState& state) {
    return state.with([](Db& db) -> Result<std::vector<Group>> {
        auto stmt = db.prepare("SELECT " + fields::select_list(fields::group) +
                               " FROM groups ORDER BY sort_order,name");
        if (!stmt) return std::move(stmt).error();
        return read_all<Group>(*stmt,
                               [](Row& r) { return fields::read_row<Group>(r, fields::group); });
    });
}

Result<Group> db_add_group(DbState& state, std::string name,
                           std::optional<std::int64_t> parent_id) {
    return state.with([&](Db& db) -> Result<Group> {
        auto id = insert_group(db, name, parent_id);
        if (!id) return std::move(id).error();
        return Group{*id, std::move(name), 0, parent_id};
    });
}

Status db_update_group(DbState& state, std::int64_t id, std::string name) {
    return state.with([&](Db& db) -> Status {
        if (auto st = name_free(db, name, id); !st) return st;
        return db.run("UPDATE groups SET name=?1 WHERE id=?2", name, id);
    });
}

Status db_move_group(DbState& state, std::int64_t id, std::optional<std::int64_t> parent_id) {
    if (parent_id == id) return fail(texts::group_own_parent);
    return state.with([&](Db& db) -> Status {
        // Walk up from the new parent: meeting the group itself means the new parent is one of
        // its descendants. A file edited by hand may hold a loop of parents; the walk stops
        // when it comes round instead of spinning forever.
        std::set<std::int64_t> seen;
        for (auto current = parent_id; current && seen.insert(*current).second;
             current = parent_of(db, *current)) {
            if (*current == id) return fail(texts::group_under_descendant);
        }
        return db.run("UPDATE groups SET parent_id=?1 WHERE id=?2", parent_id, id);
    });
}

Status db_delete_group(DbState& state, std::int64_t id) {
    return state.with([&](Db& db) { return db.run("DELETE FROM groups WHERE id=?1", id); });
}

}  // namespace tc
