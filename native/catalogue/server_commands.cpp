#include "catalogue/server_commands.h"

#include "catalogue/listing_sql.h"
#include "catalogue/record_fields.h"
#include "catalogue/texts.h"

namespace tc {

namespace {

// Nothing when the group cannot be read: the server is added all the same.
std::optional<std::string> group_name_of(Db& db, std::int64_t group_id) {
    auto stmt = db.prepare("SELECT name FROM groups WHERE id=?1");
    if (!stmt) return std::nullopt;
    auto has_row = stmt->bind(1, group_id).step();
    if (!has_row || !*has_row) return std::nullopt;
    return stmt->row().opt_text(0);
}

// A group deleted while the dialog was open would fail the foreign-key check with SQLite's
// text; the page says it in words instead. Under the caller's hold of the lock.
Status group_exists(Db& db, const std::optional<std::int64_t>& group_id) {
    if (!group_id) return {};
    auto stmt = db.prepare("SELECT 1 FROM groups WHERE id=?1");
    if (!stmt) return std::move(stmt).error();
    auto found = stmt->bind(1, *group_id).step();
    if (!found) return std::move(found).error();
    if (!*found) return fail(texts::group_gone);
    return {};
}

}  // namespace

Result<Server> protect_passwords(CredentialCipher& cipher, Server server) {
    auto password = cipher.protect_column(server.password);
    if (!password) return std::move(password).error();
    auto tunnel_password = cipher.protect_column(server.tunnel_password);
    if (!tunnel_password) return std::move(tunnel_password).error();
    server.password = std::move(*password);
    server.tunnel_password = std::move(*tunnel_password);
    return server;
}

Result<std::int64_t> insert_server(Db& db, const Server& stored) {
    if (auto st = group_exists(db, stored.group_id); !st) return std::move(st).error();
    return fields::insert_row(db, "servers", stored, fields::server);
}

Result<std::vector<Server>> db_get_servers(DbState& state) {
    auto servers = state.with([](Db& db) -> Result<std::vector<Server>> {
        auto stmt = db.prepare(listing_sql::servers());
        if (!stmt) return std::move(stmt).error();
        return read_all<Server>(*stmt,
                                [](Row& r) { return fields::read_row<Server>(r, fields::server); });
    });
    if (!servers) return servers;
    // After the lock: the first protected value may have to wait for the key.
    CredentialCipher::Reader reader(state.credentials());
    for (Server& s : *servers) {
        s.password_unreadable = !reader.reveal_in_place(s.password);
        s.tunnel_password_unreadable = !reader.reveal_in_place(s.tunnel_password);
    }
    return servers;
}

Result<Server> db_add_server(DbState& state, Server server) {
    auto stored = protect_passwords(state.credentials(), server);
    if (!stored) return std::move(stored).error();

    server.group_name.reset();
    auto id = state.with([&](Db& db) -> Result<std::int64_t> {
        auto new_id = insert_server(db, *stored);
        if (new_id && server.group_id) server.group_name = group_name_of(db, *server.group_id);
        return new_id;
    });
    if (!id) return std::move(id).error();
    // As the listing would give it: a new server sorts first and its passwords read.
    server.id = *id;
    server.sort_order = 0;
    server.password_unreadable = false;
    server.tunnel_password_unreadable = false;
    return server;
}

Status db_update_server(DbState& state, Server server) {
    if (!server.id) return fail(texts::missing_id);
    auto stored = protect_passwords(state.credentials(), std::move(server));
    if (!stored) return std::move(stored).error();

    // A password the page could not read and did not replace stays as stored.
    return state.with([&](Db& db) -> Status {
        if (auto st = group_exists(db, stored->group_id); !st) return st;
        return fields::update_row(db, "servers", *stored, *stored->id, fields::server);
    });
}

Status db_delete_server(DbState& state, std::int64_t id) {
    return state.with([&](Db& db) { return db.run("DELETE FROM servers WHERE id=?1", id); });
}

}  // namespace tc
