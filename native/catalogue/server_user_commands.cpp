#include "catalogue/server_user_commands.h"

#include "catalogue/listing_sql.h"

namespace tc {

Result<std::vector<ServerUser>> db_get_all_server_users(DbState& state) {
    auto users = state.with([](Db& db) -> Result<std::vector<ServerUser>> {
        auto stmt = db.prepare(listing_sql::server_users);
        if (!stmt) return std::move(stmt).error();
        return read_all<ServerUser>(*stmt, [](Row& r) {
            return ServerUser{r.int64(0),    r.int64(1),    r.text(2),  r.text(3), r.text(4),
                              r.opt_text(5), r.opt_text(6), r.int32(7), false};
        });
    });
    if (!users) return users;
    // After the lock: the first protected value may have to wait for the key.
    CredentialCipher::Reader reader(state.credentials());
    for (ServerUser& u : *users) u.password_unreadable = !reader.reveal_in_place(u.password);
    return users;
}

Result<ServerUser> db_add_server_user(DbState& state, ServerUserInput user) {
    auto stored_password = state.credentials().protect_column(user.password);
    if (!stored_password) return std::move(stored_password).error();

    auto id = state.with([&](Db& db) -> Result<std::int64_t> {
        auto st = db.run(
            "INSERT INTO server_users (server_id, label, user, auth_type, password, key_path) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            user.server_id, user.label, user.user, user.auth_type, *stored_password, user.key_path);
        if (!st) return std::move(st).error();
        return db.last_insert_rowid();
    });
    if (!id) return std::move(id).error();
    return ServerUser{*id,
                      user.server_id,
                      std::move(user.label),
                      std::move(user.user),
                      std::move(user.auth_type),
                      std::move(user.password),
                      std::move(user.key_path),
                      0,
                      false};
}

Status db_delete_server_users_by_server(DbState& state, std::int64_t server_id) {
    return state.with(
        [&](Db& db) { return db.run("DELETE FROM server_users WHERE server_id=?1", server_id); });
}

}  // namespace tc
