#include "catalogue/schema.h"

#include "catalogue/texts.h"

namespace tc {

namespace {

// Every table as it was first laid out. Columns added since come from the upgrade steps below, so
// a new file and a file of any older layout end up with the same columns.
constexpr char schema_batch[] = R"sql(
PRAGMA journal_mode=WAL;
CREATE TABLE IF NOT EXISTS groups (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE,
    sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS servers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    host TEXT NOT NULL,
    port INTEGER NOT NULL DEFAULT 22,
    user TEXT NOT NULL,
    auth_type TEXT NOT NULL DEFAULT 'password',
    password TEXT,
    key_path TEXT,
    group_id INTEGER REFERENCES groups(id) ON DELETE SET NULL,
    sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS services (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    service_type TEXT NOT NULL DEFAULT 'custom',
    url TEXT,
    host TEXT,
    port INTEGER,
    username TEXT,
    notes TEXT,
    sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS server_users (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    label TEXT NOT NULL,
    user TEXT NOT NULL,
    auth_type TEXT NOT NULL DEFAULT 'password',
    password TEXT,
    key_path TEXT,
    sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS app_settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL DEFAULT ''
);
)sql";

// Run on every start; once a column exists SQLite rejects its step, which is the expected outcome.
constexpr const char* upgrade_steps[] = {
    "ALTER TABLE groups ADD COLUMN parent_id INTEGER REFERENCES groups(id) ON DELETE SET NULL",
    "ALTER TABLE services ADD COLUMN related_server_id INTEGER REFERENCES servers(id) ON DELETE "
    "SET NULL",
    "ALTER TABLE servers ADD COLUMN tunnel_enabled INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE servers ADD COLUMN tunnel_host TEXT",
    "ALTER TABLE servers ADD COLUMN tunnel_port INTEGER",
    "ALTER TABLE servers ADD COLUMN tunnel_user TEXT",
    "ALTER TABLE servers ADD COLUMN tunnel_auth_type TEXT",
    "ALTER TABLE servers ADD COLUMN tunnel_password TEXT",
    "ALTER TABLE servers ADD COLUMN tunnel_key_path TEXT",
    "ALTER TABLE servers ADD COLUMN session_log TEXT",
};

// The older layout kept one related server per service in services.related_server_id; it moves
// into the link table. The old column is cleared once copied: left set, it would bring back a
// link on every start after the user had removed it from the service's related servers.
constexpr char link_table_batch[] = R"sql(
CREATE TABLE IF NOT EXISTS service_related_servers (
    service_id INTEGER NOT NULL REFERENCES services(id) ON DELETE CASCADE,
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    PRIMARY KEY (service_id, server_id)
);
INSERT OR IGNORE INTO service_related_servers (service_id, server_id)
    SELECT id, related_server_id FROM services WHERE related_server_id IS NOT NULL;
UPDATE services SET related_server_id = NULL WHERE related_server_id IS NOT NULL;
)sql";

// Port forwards per server, added after the first layout; they go with their server.
constexpr char forwards_table_batch[] = R"sql(
CREATE TABLE IF NOT EXISTS forwards (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    kind TEXT NOT NULL,
    listen_address TEXT NOT NULL DEFAULT '127.0.0.1',
    listen_port INTEGER NOT NULL,
    target_host TEXT,
    target_port INTEGER,
    auto_start INTEGER NOT NULL DEFAULT 0,
    sort_order INTEGER NOT NULL DEFAULT 0
);
)sql";

Result<std::int64_t> single_integer(Db& db, const char* sql, const char* when_empty) {
    auto stmt = db.prepare(sql);
    if (!stmt) return std::move(stmt).error();
    auto has_row = stmt->step();
    if (!has_row) return std::move(has_row).error();
    if (!*has_row) return fail(when_empty);
    Row row = stmt->row();
    const std::int64_t v = row.int64(0);
    if (auto st = row.status(); !st) return std::move(st).error();
    return v;
}

// A catalogue with no server gets the local machine, filed in the group "Local".
Status seed(Db& db) {
    auto count = single_integer(db, "SELECT COUNT(*) FROM servers", "");
    if (!count) return std::move(count).error();
    if (*count != 0) return {};

    if (auto st = db.exec("INSERT OR IGNORE INTO groups (name) VALUES ('Local')"); !st) return st;
    auto group =
        single_integer(db, "SELECT id FROM groups WHERE name='Local'", texts::seed_group_missing);
    if (!group) return std::move(group).error();

    auto insert = db.prepare(
        "INSERT INTO servers (name,host,port,user,auth_type,group_id) "
        "VALUES ('localhost','127.0.0.1',22,'local','password',?1)");
    if (!insert) return std::move(insert).error();
    return insert->bind(1, *group).run();
}

}  // namespace

Status init_db(Db& db) {
    if (auto st = db.exec(schema_batch); !st) return st;
    for (const char* step : upgrade_steps) (void)db.exec(step);
    (void)db.exec(link_table_batch);
    if (auto st = db.exec(forwards_table_batch); !st) return st;
    return seed(db);
}

}  // namespace tc
