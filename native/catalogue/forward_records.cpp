/*
 * Reads and writes port forwards through one field list, fields::forward, which yields the SQL,
 * the JSON form and the decoding, so that columns and members stay in step. Each db_ function runs
 * its SQL inside one DbState::with call and returns failures to its caller.
 */
#include "catalogue/forward_records.h"

#include "catalogue/forward_texts.h"
#include "catalogue/record_fields.h"
#include "catalogue/texts.h"

namespace tc {

namespace {

// The listing names the forwards f.
std::string select_forwards() {
    return "SELECT " + fields::select_list(fields::forward) + " FROM forwards f ";
}

Forward read_forward(Row& r) {
    return fields::read_row<Forward>(r, fields::forward);
}

}  // namespace

void to_json(json& j, const Forward& f) {
    j = fields::to_json(f, fields::forward);
}

Result<Forward> ArgDecoder<Forward>::decode(const json& v) {
    auto f = fields::decode<Forward>(v, fields::forward, "a forward");
    // A failed decode skips this test and keeps its own error. A "local" forward with a
    // target_host but no target_port is refused; a "dynamic" one passes with neither.
    if (f && !is_dynamic(*f) && (!f->target_host || !f->target_port)) {
        return fail(texts::rule_forward_target);
    }
    return f;
}

Result<std::vector<Forward>> db_get_forwards(DbState& state) {
    return state.with([](Db& db) -> Result<std::vector<Forward>> {
        // The inner join leaves out a forward whose server_id matches no server; s.id keeps the
        // forwards of two servers with the same name apart.
        auto stmt = db.prepare(select_forwards() +
                               "JOIN servers s ON s.id = f.server_id "
                               "ORDER BY s.name, s.id, f.sort_order, f.name, f.id");
        if (!stmt) return std::move(stmt).error();
        return read_all<Forward>(*stmt, read_forward);
    });
}

Result<std::optional<Forward>> db_get_forward(DbState& state, std::int64_t id) {
    return state.with([&](Db& db) -> Result<std::optional<Forward>> {
        auto stmt = db.prepare(select_forwards() + "WHERE f.id = ?1");
        if (!stmt) return std::move(stmt).error();
        stmt->bind(1, id);
        auto rows = read_all<Forward>(*stmt, read_forward);
        if (!rows) return std::move(rows).error();
        if (rows->empty()) return std::optional<Forward>();
        return std::optional<Forward>(std::move(rows->front()));
    });
}

// Takes the Db because the caller is already inside with(), whose std::mutex one thread must not
// lock twice.
Result<std::int64_t> insert_forward(Db& db, const Forward& f) {
    return fields::insert_row(db, "forwards", f, fields::forward);
}

Result<Forward> db_add_forward(DbState& state, Forward f) {
    auto id = state.with([&](Db& db) { return insert_forward(db, f); });
    if (!id) return std::move(id).error();
    // As the listing would give it: a new forward sorts first.
    f.id = *id;
    f.sort_order = 0;
    return f;
}

Status db_update_forward(DbState& state, Forward f) {
    // An id of 0 belongs to a forward not yet stored, so it has no row to rewrite.
    if (f.id == 0) return fail(texts::missing_id);
    return state.with(
        [&](Db& db) { return fields::update_row(db, "forwards", f, f.id, fields::forward); });
}

Status db_delete_forward(DbState& state, std::int64_t id) {
    return state.with([&](Db& db) { return db.run("DELETE FROM forwards WHERE id=?1", id); });
}

}  // namespace tc
