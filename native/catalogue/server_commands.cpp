#include "catalogue/server_commands.h"

#include "catalogue/listing_sql.h"
#include "catalogue/texts.h"

namespace tc {

namespace {

// The fifteen written columns as ?1 to ?15, in the order of the INSERT and UPDATE below.
Stmt& bind_columns(Stmt& stmt, const ServerInput& in, const ProtectedPasswords& p) {
    return stmt.bind_all(in.name, in.host, in.port, in.user, in.auth_type, p.password, in.key_path,
                         in.group_id, in.tunnel_enabled, in.tunnel_host, in.tunnel_port,
                         in.tunnel_user, in.tunnel_auth_type, p.tunnel_password,
                         in.tunnel_key_path);
}

// Nothing when the group cannot be read: the server is added all the same.
std::optional<std::string> group_name_of(Db& db, std::int64_t group_id) {
    auto stmt = db.prepare("SELECT name FROM groups WHERE id=?1");
    if (!stmt) return std::nullopt;
    auto has_row = stmt->bind(1, group_id).step();
    if (!has_row || !*has_row) return std::nullopt;
    return stmt->row().opt_text(0);
}

Server server_from_input(ServerInput in, std::int64_t id, std::optional<std::string> group_name) {
    return Server{id,
                  std::move(in.name),
                  std::move(in.host),
                  in.port,
                  std::move(in.user),
                  std::move(in.auth_type),
                  std::move(in.password),
                  std::move(in.key_path),
                  in.group_id,
                  std::move(group_name),
                  0,
                  in.tunnel_enabled,
                  std::move(in.tunnel_host),
                  in.tunnel_port,
                  std::move(in.tunnel_user),
                  std::move(in.tunnel_auth_type),
                  std::move(in.tunnel_password),
                  std::move(in.tunnel_key_path),
                  false,
                  false};
}

Server read_server(Row& r) {
    return Server{r.int64(0),     r.text(1),        r.text(2),      r.uint16(3),
                  r.text(4),      r.text(5),        r.opt_text(6),  r.opt_text(7),
                  r.opt_int64(8), r.opt_text(9),    r.int32(10),    r.flag(11),
                  r.opt_text(12), r.opt_uint16(13), r.opt_text(14), r.opt_text(15),
                  r.opt_text(16), r.opt_text(17),   false,          false};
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

Result<ProtectedPasswords> protect_passwords(CredentialCipher& cipher, const ServerInput& in) {
    auto password = cipher.protect_column(in.password);
    if (!password) return std::move(password).error();
    auto tunnel_password = cipher.protect_column(in.tunnel_password);
    if (!tunnel_password) return std::move(tunnel_password).error();
    return ProtectedPasswords{std::move(*password), std::move(*tunnel_password)};
}

Result<std::int64_t> insert_server(Db& db, const ServerInput& in, const ProtectedPasswords& p) {
    if (auto st = group_exists(db, in.group_id); !st) return std::move(st).error();
    auto stmt = db.prepare(
        "INSERT INTO servers (name, host, port, user, auth_type, password, key_path, group_id, "
        "tunnel_enabled, tunnel_host, tunnel_port, tunnel_user, tunnel_auth_type, "
        "tunnel_password, tunnel_key_path) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
    if (!stmt) return std::move(stmt).error();
    if (auto st = bind_columns(*stmt, in, p).run(); !st) return std::move(st).error();
    return db.last_insert_rowid();
}

Result<std::vector<Server>> db_get_servers(DbState& state) {
    auto servers = state.with([](Db& db) -> Result<std::vector<Server>> {
        auto stmt = db.prepare(listing_sql::servers);
        if (!stmt) return std::move(stmt).error();
        return read_all<Server>(*stmt, read_server);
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

Result<Server> db_add_server(DbState& state, ServerInput server) {
    auto stored = protect_passwords(state.credentials(), server);
    if (!stored) return std::move(stored).error();

    std::optional<std::string> group_name;
    auto id = state.with([&](Db& db) -> Result<std::int64_t> {
        auto new_id = insert_server(db, server, *stored);
        if (new_id && server.group_id) group_name = group_name_of(db, *server.group_id);
        return new_id;
    });
    if (!id) return std::move(id).error();
    return server_from_input(std::move(server), *id, std::move(group_name));
}

Status db_update_server(DbState& state, ServerInput server) {
    if (!server.id) return fail(texts::missing_id);
    auto stored = protect_passwords(state.credentials(), server);
    if (!stored) return std::move(stored).error();

    // A password the page could not read and did not replace stays as stored (?17, ?18).
    const bool keep_password = server.password_unreadable && !server.password;
    const bool keep_tunnel_password = server.tunnel_password_unreadable && !server.tunnel_password;
    return state.with([&](Db& db) -> Status {
        if (auto st = group_exists(db, server.group_id); !st) return st;
        auto stmt = db.prepare(
            "UPDATE servers SET name=?1, host=?2, port=?3, user=?4, auth_type=?5, "
            "password=CASE WHEN ?17 THEN password ELSE ?6 END, key_path=?7, group_id=?8, "
            "tunnel_enabled=?9, tunnel_host=?10, tunnel_port=?11, tunnel_user=?12, "
            "tunnel_auth_type=?13, tunnel_password=CASE WHEN ?18 THEN tunnel_password ELSE ?14 "
            "END, "
            "tunnel_key_path=?15 WHERE id=?16");
        if (!stmt) return std::move(stmt).error();
        return bind_columns(*stmt, server, *stored)
            .bind(16, *server.id)
            .bind(17, keep_password)
            .bind(18, keep_tunnel_password)
            .run();
    });
}

Status db_delete_server(DbState& state, std::int64_t id) {
    return state.with([&](Db& db) { return db.run("DELETE FROM servers WHERE id=?1", id); });
}

}  // namespace tc
