// init_db on new, current, older and foreign files.
#include <map>

#include "catalogue/service_commands.h"
#include "catalogue_fixture.h"

namespace tc::test {
namespace {

// The columns every catalogue must end up with, whatever layout it started from.
const std::map<std::string, std::vector<std::string>> current_columns = {
    {"groups", {"id", "name", "sort_order", "parent_id"}},
    {"servers",
     {"id", "name", "host", "port", "user", "auth_type", "password", "key_path", "group_id",
      "sort_order", "tunnel_enabled", "tunnel_host", "tunnel_port", "tunnel_user",
      "tunnel_auth_type", "tunnel_password", "tunnel_key_path", "session_log"}},
    {"services",
     {"id", "server_id", "name", "service_type", "url", "host", "port", "username", "notes",
      "sort_order", "related_server_id"}},
    {"server_users",
     {"id", "server_id", "label", "user", "auth_type", "password", "key_path", "sort_order"}},
    {"service_related_servers", {"service_id", "server_id"}},
    {"app_settings", {"key", "value"}},
    {"forwards",
     {"id", "server_id", "name", "kind", "listen_address", "listen_port", "target_host",
      "target_port", "auto_start", "sort_order"}},
};

// Maps each table to its columns in declared order, so a comparison with current_columns also
// fails when columns are merely in another order. SQLite's own tables, such as the sqlite_sequence
// that AUTOINCREMENT brings, are left out because they are no part of the catalogue's layout.
std::map<std::string, std::vector<std::string>> columns_of(Db& db) {
    std::map<std::string, std::vector<std::string>> out;
    auto tables = db.prepare(
        "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'");
    while (*tables->step()) {
        const std::string table = tables->row().text(0);
        auto cols = db.prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid");
        cols->bind(1, table);
        while (*cols->step()) out[table].push_back(cols->row().text(0));
    }
    return out;
}

// Every table's schema and rows, to compare a catalogue before and after a start.
std::string snapshot(Db& db) {
    std::string out;
    // Unlike columns_of, this keeps SQLite's own tables and also takes in indexes. Sorting by name
    // makes two snapshots comparable as plain text.
    auto tables = db.prepare("SELECT name, type = 'table', sql FROM sqlite_master ORDER BY name");
    while (*tables->step()) {
        const std::string table = tables->row().text(0);
        // The sql column is NULL for indexes that SQLite makes itself for UNIQUE or PRIMARY KEY,
        // hence the optional read.
        out += tables->row().opt_text(2).value_or("") + "\n";
        // An index has no rows to select, so its definition is all that is recorded.
        if (tables->row().int64(1) == 0) continue;
        std::string row_text;
        // Builds one text expression for the whole row. For app_settings it is quote("key") || '|'
        // || quote("value") || '|' || '', where the last '' closes the trailing operator. quote()
        // turns NULL into the word NULL without quotes, so a NULL neither wipes out the row's text
        // nor looks like a string.
        auto cols = db.prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid");
        cols->bind(1, table);
        while (*cols->step()) row_text += "quote(\"" + cols->row().text(0) + "\") || '|' || ";
        // Sorts by the row text itself, because SQLite promises no order without ORDER BY.
        auto rows = db.prepare("SELECT " + row_text + "'' FROM \"" + table + "\" ORDER BY 1");
        while (*rows->step()) out += rows->row().text(0) + "\n";
    }
    return out;
}

TEST_F(CatalogueTest, FirstStartCreatesEveryTableAndSeedsLocalhost) {
    state().with([](Db& db) { EXPECT_EQ(columns_of(db), current_columns); });
    // WAL mode is remembered in the file, but foreign_keys belongs to the connection and must be
    // switched on at each opening. Without it, deleting a server would leave its dependent rows
    // behind.
    EXPECT_EQ(sql_value("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(sql_value("PRAGMA foreign_keys"), "1");
    EXPECT_EQ(sql_value("PRAGMA secure_delete"), "1");

    EXPECT_EQ(sql_value("SELECT group_concat(name) FROM groups"), "Local");
    EXPECT_EQ(
        sql_value("SELECT name || ' ' || host || ' ' || port || ' ' || user || ' ' || auth_type "
                  "|| ' ' || tunnel_enabled FROM servers"),
        "localhost 127.0.0.1 22 local password 0");
    // The join proves that the seeded server is linked to the seeded group, and that the unset
    // password and key path are NULL, not empty text.
    EXPECT_EQ(sql_value("SELECT count(*) FROM servers s JOIN groups g ON g.id = s.group_id "
                        "WHERE g.name = 'Local' AND s.password IS NULL AND s.key_path IS NULL"),
              "1");
}

TEST_F(CatalogueTest, SecondStartChangesNothing) {
    // The snapshot holds definitions and rows, so a repeated layout change or a second seed would
    // both show up.
    const std::string before = state().with([](Db& db) { return snapshot(db); });
    start();
    EXPECT_EQ(state().with([](Db& db) { return snapshot(db); }), before);
}

TEST_F(CatalogueTest, SeedReturnsWhenEveryServerIsDeleted) {
    const std::string local_id = sql_value("SELECT id FROM groups WHERE name='Local'");

    // Into the "Local" group that is still there.
    sql("DELETE FROM servers");
    // Only the servers are gone, so the seed must reuse the group it finds by name. A second
    // "Local" would break the unique name.
    start();
    EXPECT_EQ(sql_value("SELECT group_id FROM servers WHERE name='localhost'"), local_id);
    EXPECT_EQ(sql_value("SELECT count(*) FROM groups"), "1");

    // Into a new "Local" group when that one is gone too.
    sql("DELETE FROM servers; DELETE FROM groups;");
    start();
    const std::string new_local = sql_value("SELECT id FROM groups WHERE name='Local'");
    // In an emptied table without AUTOINCREMENT, SQLite would begin at 1 again, so this also shows
    // that the id of a deleted group is not given out anew.
    EXPECT_NE(new_local, local_id);
    EXPECT_EQ(sql_value("SELECT group_id FROM servers WHERE name='localhost'"), new_local);
}

TEST_F(CatalogueTest, NoSeedWhileAServerIsLeft) {
    // The server is renamed so that a newly seeded localhost could be told from the one that was
    // kept. The missing groups alone must not bring the seed back.
    sql("DELETE FROM groups; UPDATE servers SET name='kept'");
    start();
    EXPECT_EQ(sql_value("SELECT group_concat(name) FROM servers"), "kept");
    EXPECT_EQ(sql_value("SELECT count(*) FROM groups"), "0");
}

// The first layout of each table, with the single related server of the older services layout.
constexpr char older_layout[] = R"sql(
CREATE TABLE groups (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE,
    sort_order INTEGER NOT NULL DEFAULT 0);
CREATE TABLE servers (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, host TEXT NOT NULL,
    port INTEGER NOT NULL DEFAULT 22, user TEXT NOT NULL, auth_type TEXT NOT NULL DEFAULT 'password',
    password TEXT, key_path TEXT, group_id INTEGER REFERENCES groups(id) ON DELETE SET NULL,
    sort_order INTEGER NOT NULL DEFAULT 0);
CREATE TABLE services (id INTEGER PRIMARY KEY AUTOINCREMENT,
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE, name TEXT NOT NULL,
    service_type TEXT NOT NULL DEFAULT 'custom', url TEXT, host TEXT, port INTEGER, username TEXT,
    notes TEXT, sort_order INTEGER NOT NULL DEFAULT 0,
    related_server_id INTEGER REFERENCES servers(id) ON DELETE SET NULL);
CREATE TABLE server_users (id INTEGER PRIMARY KEY AUTOINCREMENT,
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE, label TEXT NOT NULL,
    user TEXT NOT NULL, auth_type TEXT NOT NULL DEFAULT 'password', password TEXT, key_path TEXT,
    sort_order INTEGER NOT NULL DEFAULT 0);
CREATE TABLE app_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL DEFAULT '');
INSERT INTO groups (id, name) VALUES (1, 'Prod');
INSERT INTO servers (id, name, host, user, password, group_id) VALUES
    (1, 'web', 'web.example', 'deploy', 'old-secret', 1),
    (2, 'db', 'db.example', 'dba', NULL, NULL);
INSERT INTO services (id, server_id, name, related_server_id) VALUES
    (1, 1, 'shop', 2),
    (2, 1, 'blog', NULL);
)sql";

class OlderLayoutTest : public CatalogueTest {
  protected:
    // Replaces the base SetUp without calling it, because the old tables must be in the file
    // before start() runs init_db on it.
    void SetUp() override {
        without_session_bus();
        {
            // The inner block closes this connection before start() opens its own.
            Db db = open_or_die(file());
            exec_or_die(db, older_layout);
        }
        start();
    }
};

TEST_F(OlderLayoutTest, GainsTheNewColumnsAndLinkRows) {
    state().with([](Db& db) { EXPECT_EQ(columns_of(db), current_columns); });
    EXPECT_EQ(sql_value("SELECT parent_id IS NULL FROM groups WHERE id=1"), "1");
    // coalesce gives the first value that is not NULL, so "none" means that all six tunnel fields
    // are empty. With tunnel_enabled at its default, each of the two servers reads "0:none".
    EXPECT_EQ(
        sql_value("SELECT group_concat(tunnel_enabled || ':' || coalesce(tunnel_host, tunnel_port, "
                  "tunnel_user, tunnel_auth_type, tunnel_password, tunnel_key_path, 'none')) "
                  "FROM servers"),
        "0:none,0:none");
    // Service 1 pointed at server 2 and gets a link row, while service 2 had no related server and
    // gets none.
    EXPECT_EQ(
        sql_value(
            "SELECT group_concat(service_id || '>' || server_id) FROM service_related_servers"),
        "1>2");
    // The catalogue had servers: no seed.
    EXPECT_EQ(sql_value("SELECT count(*) FROM servers"), "2");
    // Start-up leaves a password stored as plain text as it is and does not encrypt it.
    EXPECT_EQ(sql_value("SELECT password FROM servers WHERE id=1"), "old-secret");
}

// The old single related server is moved, not copied again on every start: once the user has
// replaced the service's related servers, it stays gone.
TEST_F(OlderLayoutTest, ReplacedOldLinkStaysGoneAfterRestart) {
    // The empty list removes the link 1>2 that the first start made. The related_server_id column
    // is still part of the layout, so the next start must not take a link from it again.
    ASSERT_TRUE(db_set_service_related_servers(state(), 1, {}));
    start();
    EXPECT_EQ(sql_value("SELECT count(*) FROM service_related_servers"), "0");
}

TEST(InitDb, FailsOnAFileThatIsNotADatabaseAndLeavesItAsItWas) {
    TempDir dir;
    const auto file = dir.path() / "servers.db";
    const std::string content(3000, 'x');
    std::ofstream(file, std::ios::binary) << content;
    {
        auto db = open_catalogue(file);
        // Opening succeeds because SQLite does not read the file until a statement needs it. The
        // error therefore comes from init_db.
        ASSERT_TRUE(db) << db.error().message();
        auto st = init_db(*db);
        ASSERT_FALSE(st);
        EXPECT_EQ(st.error().message(), "file is not a database");
    }
    EXPECT_EQ(file_bytes(file), content);
    // Checked after the block has closed the connection. A leftover side file would mean that the
    // failed start had left something beside the user's file.
    for (const char* side : {"servers.db-wal", "servers.db-shm", "servers.db-journal"}) {
        EXPECT_FALSE(std::filesystem::exists(dir.path() / side)) << side;
    }
}

}  // namespace
}  // namespace tc::test
