#include "catalogue/server_user_commands.h"

#include "catalogue/listing_sql.h"
#include "catalogue/record_fields.h"

namespace tc {

Result<std::vector<ServerUser>> db_get_all_server_users(DbState& state) {
    auto users = state.with([](Db& db) -> Result<std::vector<ServerUser>> {
        auto stmt = db.prepare(listing_sql::server_users());
        if (!stmt) return std::move(stmt).error();
        return read_all<ServerUser>(
            *stmt, [](Row& r) { return fields::read_row<ServerUser>(r, fields::server_user); });
    });
    if (!users) return users;
    // After the lock: the first protected value may have to wait for the key.
    CredentialCipher::Reader reader(state.credentials());
    for (ServerUser& u : *users) u.password_unreadable = !reader.reveal_in_place(u.password);
    return users;
}

Result<ServerUser> db_add_server_user(DbState& state, ServerUser user) {
    ServerUser stored = user;
    auto protected_password = state.credentials().protect_column(user.password);
    if (!protected_password) return std::move(protected_password).error();
    stored.password = std::move(*protected_password);

    auto id = state.with([&](Db& db) {
        return fields::insert_row(db, "server_users", stored, fields::server_user);
    });
    if (!id) return std::move(id).error();
    // As the listing would give it: a new user sorts first and its password reads.
    user.id = *id;
    user.sort_order = 0;
    user.password_unreadable = false;
    return user;
}

Status db_delete_server_users_by_server(DbState& state, std::int64_t server_id) {
    return state.with(
        [&](Db& db) { return db.run("DELETE FROM server_users WHERE server_id=?1", server_id); });
}

}  // namespace tc
