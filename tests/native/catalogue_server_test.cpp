// The server and server-user commands on a real catalogue, passwords included.
#include "catalogue/group_commands.h"
#include "catalogue/server_commands.h"
#include "catalogue/server_user_commands.h"
#include "catalogue/service_commands.h"
#include "catalogue_fixture.h"

namespace tc::test {
namespace {

// Drives servers and their users through the db_* commands and checks each outcome from two sides:
// the listing commands, which give passwords back readable, and raw SQL or the file's bytes, which
// show what is really stored. minimal() and complete() build the two kinds of input, one with the
// optional fields left out and one with them filled. The fixture's helpers add and look up
// records, so a test body can start at the case it is about. Tests that compare exact lists of
// servers, or count them all, empty the table first. Some tests write rows by SQL to reach states
// the commands themselves would not store.
Server minimal(std::string name, std::optional<std::int64_t> group = std::nullopt) {
    Server in;
    in.name = std::move(name);
    in.host = "10.0.0.1";
    in.port = 2222;
    in.user = "deploy";
    in.auth_type = "password";
    in.group_id = group;
    return in;
}

Server complete(std::string name, std::optional<std::int64_t> group) {
    Server in = minimal(std::move(name), group);
    // The test that searches the file's bytes repeats this text and the tunnel password below.
    // Change them together, or the search looks for a password that was not stored and passes
    // without proving anything.
    in.password = "pw-main-7f3a";
    in.key_path = "~/.ssh/id_ed25519";
    in.tunnel_enabled = true;
    in.tunnel_host = "jump.example";
    in.tunnel_port = 22;
    in.tunnel_user = "hop";
    in.tunnel_auth_type = "password";
    in.tunnel_password = "pw-jump-91c2";
    in.tunnel_key_path = "~/.ssh/jump";
    return in;
}

class ServerTest : public CatalogueTest {
  protected:
    // Throws instead of using ASSERT_TRUE because gtest's fatal assertions work only in functions
    // returning void. The exception still fails the test and carries the command's message.
    std::int64_t add(const Server& in) {
        auto s = db_add_server(state(), in);
        if (!s) throw std::runtime_error(s.error().message());
        return s->id.value();
    }
    std::int64_t add_group(const std::string& name) {
        return db_add_group(state(), name, std::nullopt)->id;
    }
    // Reads the whole list and picks by id, so a single row that cannot be read fails the lookup
    // of every server, not just its own.
    Server listed(std::int64_t id) {
        auto servers = db_get_servers(state());
        if (!servers) throw std::runtime_error(servers.error().message());
        for (Server& s : *servers) {
            if (s.id == id) return s;
        }
        throw std::runtime_error("server not listed");
    }
};

TEST_F(ServerTest, AddGivesBackTheServerWithItsGroupName) {
    const std::int64_t prod = add_group("Prod");
    auto grouped = db_add_server(state(), complete("web", prod));
    ASSERT_TRUE(grouped) << grouped.error().message();
    EXPECT_EQ(grouped->group_name, "Prod");
    EXPECT_EQ(grouped->sort_order, 0);
    EXPECT_EQ(grouped->password, "pw-main-7f3a");
    EXPECT_TRUE(grouped->tunnel_enabled);

    auto ungrouped = db_add_server(state(), minimal("db"));
    ASSERT_TRUE(ungrouped);
    EXPECT_GT(ungrouped->id, grouped->id);
    EXPECT_EQ(ungrouped->group_name, std::nullopt);
    EXPECT_FALSE(ungrouped->tunnel_enabled);
    // Looks at the column itself: a flag that is off is written as 0 and not left NULL.
    EXPECT_EQ(
        sql_value("SELECT tunnel_enabled FROM servers WHERE id=" + std::to_string(ungrouped->id.value())),
        "0");
}

TEST_F(ServerTest, ListedServerMatchesWhatWasAdded) {
    const std::int64_t prod = add_group("Prod");
    auto added = db_add_server(state(), complete("web", prod));
    ASSERT_TRUE(added);
    // Comparing the JSON forms covers every serialised field at once, so the record the add
    // returns must equal what a later read gives.
    EXPECT_EQ(json(listed(added->id.value())), json(*added));
}

// An update replaces the row and does not merge into it: a field left null is cleared, so a caller
// must send back everything it wants to keep. The group is cleared in the same way.
TEST_F(ServerTest, WholeUpdateClearsWhatIsLeftOut) {
    const std::int64_t id = add(complete("web", add_group("Prod")));
    Server bare = minimal("web2");
    bare.id = id;
    ASSERT_TRUE(db_update_server(state(), bare));

    const Server s = listed(id);
    EXPECT_EQ(s.name, "web2");
    // Pointers let one loop check the optional text fields. group_name belongs here although it is
    // not set directly: it follows group_id, which the bare update leaves null.
    for (const auto* field :
         {&s.password, &s.key_path, &s.group_name, &s.tunnel_host, &s.tunnel_user,
          &s.tunnel_auth_type, &s.tunnel_password, &s.tunnel_key_path}) {
        EXPECT_EQ(*field, std::nullopt);
    }
    EXPECT_EQ(s.group_id, std::nullopt);
    EXPECT_EQ(s.tunnel_port, std::nullopt);
    EXPECT_FALSE(s.tunnel_enabled);
}

TEST_F(ServerTest, UpdateWithoutIdChangesNothing) {
    const std::int64_t id = add(complete("web", std::nullopt));
    // Joins name and password of the rows into one string, so a write that hit some other row
    // would show too. In SQL a null password makes name || password null, and group_concat skips
    // it; the server added here has a password and is therefore covered.
    const std::string before = sql_value("SELECT group_concat(name || password) FROM servers");
    auto r = db_update_server(state(), minimal("renamed"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "missing id");
    EXPECT_EQ(sql_value("SELECT group_concat(name || password) FROM servers"), before);
    EXPECT_EQ(listed(id).name, "web");
}

// The dialog was opened with the group still there; it was deleted before the save.
TEST_F(ServerTest, AGroupDeletedMeanwhileIsRefusedInWords) {
    const std::int64_t gone = add_group("Gone");
    const std::int64_t id = add(minimal("web"));
    // The id stays in gone after the delete, which is what a dialog still holding the old choice
    // would send.
    ASSERT_TRUE(db_delete_group(state(), gone));

    auto added = db_add_server(state(), minimal("new", gone));
    ASSERT_FALSE(added);
    // The text says that the chosen group no longer exists and asks for another one. The update
    // below must answer with the same words, so both paths have to recognise the missing group and
    // not pass on the database's own message.
    EXPECT_EQ(added.error().message(), "선택한 그룹이 더 이상 없습니다. 다른 그룹을 고르세요.");
    Server moved = minimal("web", gone);
    moved.id = id;
    auto updated = db_update_server(state(), moved);
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error().message(), added.error().message());
    // ifnull is needed because joining a null group_id with || would turn the whole result null.
    // The row reading web/- shows that the refused move left the server ungrouped.
    EXPECT_EQ(sql_value("SELECT name || '/' || ifnull(group_id, '-') FROM servers WHERE id=" +
                        std::to_string(id)),
              "web/-");
    EXPECT_EQ(sql_value("SELECT count(*) FROM servers WHERE name='new'"), "0");
}

TEST_F(ServerTest, ListOrderIsUngroupedThenByGroupNameThenServerName) {
    // The expected order lists every server, so rows already in the catalogue have to go first.
    sql("DELETE FROM servers");
    const std::int64_t lower = add_group("beta");
    const std::int64_t upper = add_group("Zeta");
    add(minimal("b", lower));
    add(minimal("a", lower));
    add(minimal("z", upper));
    add(minimal("m"));
    add(minimal("B"));
    add(minimal("m"));
    std::vector<std::string> order;
    for (const Server& s : must(db_get_servers(state())))
        order.push_back(s.name + "@" + s.group_name.value_or(""));
    // Names compare by byte value, capitals first: Zeta comes before beta because Z is 90 and b is
    // 98, and B comes before m for the same reason. The two servers named m show that duplicate
    // names are accepted and both listed.
    EXPECT_EQ(order, (std::vector<std::string>{"B@", "m@", "m@", "z@Zeta", "a@beta", "b@beta"}));
}

TEST_F(ServerTest, StoredValuesThatDoNotFitTheRecord) {
    const std::int64_t id = add(minimal("odd"));
    const std::string where = " WHERE id=" + std::to_string(id);

    // Not an integer, or zero: the flag is off. Any other integer: on.
    struct FlagCase {
        const char* stored;
        bool on;
    };
    // Neither 'yes' nor 1.5 converts to an integer without loss, so SQLite keeps them as text and
    // real even in an integer column, and the reader has to cope with those types. -1 counts as on
    // because the test is for nonzero, not for greater than zero.
    for (const FlagCase& c : {FlagCase{"'yes'", false}, FlagCase{"0", false},
                              FlagCase{"1.5", false}, FlagCase{"5", true}, FlagCase{"-1", true}}) {
        sql(("UPDATE servers SET tunnel_enabled=" + std::string(c.stored) + where).c_str());
        EXPECT_EQ(listed(id).tunnel_enabled, c.on) << c.stored;
    }

    // Ports end at 65535. Unlike an odd flag, which just reads as off, a port outside the range
    // makes the whole listing fail, with the value and the column named in the error.
    sql(("UPDATE servers SET port=70000" + where).c_str());
    auto r = db_get_servers(state());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "stored value 70000 of column port is out of range");
}

TEST_F(ServerTest, DeleteTakesServicesUsersAndLinksAlong) {
    const std::int64_t gone = add(minimal("gone"));
    const std::int64_t kept = add(minimal("kept"));
    Service svc;
    svc.name = "svc";
    svc.service_type = "web";
    svc.server_id = gone;
    const std::int64_t own = db_add_service(state(), svc)->id.value();
    svc.server_id = kept;
    const std::int64_t other = db_add_service(state(), svc)->id.value();
    // Three links exist after these two calls: own to kept, other to gone, and other to kept.
    // Deleting gone removes the first along with its service and the second along with its target,
    // so one link is left at the end.
    ASSERT_TRUE(db_set_service_related_servers(state(), own, {kept}));
    ASSERT_TRUE(db_set_service_related_servers(state(), other, {gone, kept}));
    // The fields are given by position: no id yet, then server, label, user, authentication type,
    // password and key path.
    ASSERT_TRUE(
        db_add_server_user(state(), ServerUser{{}, gone, "ops", "root", "password", "x", {}}));

    ASSERT_TRUE(db_delete_server(state(), gone));
    EXPECT_EQ(sql_value("SELECT count(*) FROM services WHERE server_id=" + std::to_string(gone)),
              "0");
    EXPECT_EQ(sql_value("SELECT count(*) FROM server_users"), "0");
    auto services = db_get_services(state(), kept);
    ASSERT_TRUE(services);
    ASSERT_EQ(services->size(), 1u);
    // The surviving service loses only its link to the deleted server; the link to its own server
    // stays.
    EXPECT_EQ(services->front().related_server_ids, std::vector<std::int64_t>{kept});
    EXPECT_EQ(sql_value("SELECT count(*) FROM service_related_servers"), "1");
}

TEST_F(ServerTest, AnyTextIsStoredAndReadBackUnchanged) {
    // 1 << 20 is 1048576 characters, so a length limit or a fixed buffer on the way to the
    // database or back would show.
    Server in = complete(std::string(1 << 20, 'n'), std::nullopt);
    in.host = "서버.예시 🚀 \"quoted\" \\ back";
    // The length 8 has to be given (3 + 1 + 4), since building the string from the literal alone
    // would stop at the zero byte and store just nul.
    in.user = std::string("nul\0user", 8);
    // The multibyte ending comes after a full mebibyte, so a value cut short or split inside a
    // character does not compare equal.
    in.password = std::string(1 << 20, 'p') + "비밀";
    const std::int64_t id = add(in);
    const Server s = listed(id);
    EXPECT_EQ(s.name, in.name);
    EXPECT_EQ(s.host, in.host);
    EXPECT_EQ(s.user, in.user);
    EXPECT_EQ(s.password, in.password);
}

// What the file holds: no password in the clear, in the database or its write-ahead log.
TEST_F(ServerTest, PasswordsNeverReachTheFileInTheClear) {
    const std::int64_t id = add(complete("web", std::nullopt));
    ASSERT_TRUE(db_add_server_user(
        state(), ServerUser{{}, id, "ops", "root", "password", "pw-user-55d0", {}}));
    // The update puts a second password through the write path, so both the add and the update are
    // covered by the search below.
    Server changed = complete("web", std::nullopt);
    changed.id = id;
    changed.password = "pw-new-c3e8";
    ASSERT_TRUE(db_update_server(state(), changed));

    const std::string where = " WHERE id=" + std::to_string(id);
    // tc1: is the prefix of a protected value. The prefix alone would not prove that the password
    // can be recovered, which is why the test ends by reading it back.
    EXPECT_TRUE(sql_value("SELECT password FROM servers" + where).starts_with("tc1:"));
    EXPECT_TRUE(sql_value("SELECT tunnel_password FROM servers" + where).starts_with("tc1:"));
    EXPECT_TRUE(sql_value("SELECT password FROM server_users").starts_with("tc1:"));

    const auto wal = file().string() + "-wal";
    // In write-ahead mode recent changes may exist only in the log, so searching the main file
    // alone could miss them. The log has to be there while the catalogue is still open, or the
    // search would skip the place that matters.
    ASSERT_TRUE(std::filesystem::exists(wal));
    for (const auto& f : {file().string(), wal}) {
        const std::string bytes = file_bytes(f);
        for (const char* pw : {"pw-main-7f3a", "pw-jump-91c2", "pw-user-55d0", "pw-new-c3e8"}) {
            EXPECT_EQ(bytes.find(pw), std::string::npos) << pw << " in " << f;
        }
    }
    EXPECT_EQ(listed(id).password, "pw-new-c3e8");
    EXPECT_EQ(db_get_all_server_users(state())->front().password, "pw-user-55d0");
}

TEST_F(ServerTest, PlainPasswordsOfAnOlderFileReadBackAndLeaveTheFileOnTheNextWrite) {
    sql("DELETE FROM servers");
    // Written by SQL because db_add_server would protect the values. The recursive query yields i
    // from 1 to 10, giving rows such as old1 with plain-pw-1-zz and plain-jump-1-zz.
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
        "INSERT INTO servers (name, host, user, password, tunnel_password) "
        "SELECT 'old' || i, 'h', 'u', 'plain-pw-' || i || '-zz', 'plain-jump-' || i || '-zz' FROM "
        "n");
    // min(id) is the server old1, which is also first in the list, so deleting the users of
    // servers.front() later removes this row.
    sql("INSERT INTO server_users (server_id, label, user, password) "
        "SELECT min(id), 'ops', 'root', 'plain-user-zz' FROM servers");

    const std::vector<Server> servers = must(db_get_servers(state()));
    ASSERT_EQ(servers.size(), 10u);
    EXPECT_EQ(servers.front().password, "plain-pw-1-zz");
    EXPECT_EQ(servers.front().tunnel_password, "plain-jump-1-zz");
    EXPECT_EQ(must(db_get_all_server_users(state())).front().password, "plain-user-zz");

    // Each row rewritten, one server deleted, the users replaced: none of the plain values may
    // stay behind in the file's free space.
    for (const Server& s : servers) {
        // One row is deleted and not rewritten, since a delete frees its space without putting a
        // protected value in its place.
        if (s.name == "old4") {
            ASSERT_TRUE(db_delete_server(state(), s.id.value()));
            continue;
        }
        // The passwords must be copied over, because minimal() leaves tunnel_password null and a
        // null would clear the column.
        Server again = minimal(s.name);
        again.id = s.id;
        again.password = s.password;
        again.tunnel_password = s.tunnel_password;
        ASSERT_TRUE(db_update_server(state(), again));
    }
    ASSERT_TRUE(db_delete_server_users_by_server(state(), servers.front().id.value()));
    // Ten servers less the deleted old4 leaves nine, each with both passwords now stored in
    // protected form.
    EXPECT_EQ(sql_value("SELECT count(*) FROM servers WHERE password LIKE 'tc1:%' AND "
                        "tunnel_password LIKE 'tc1:%'"),
              "9");
    EXPECT_EQ(must(db_get_servers(state())).front().password, "plain-pw-1-zz");

    state_.reset();  // the last connection's close copies the log into the file
    const std::string bytes = file_bytes(file());
    // Searching for the shared beginnings covers all ten rows, whatever their number.
    for (const char* plain : {"plain-pw-", "plain-jump-", "plain-user-"}) {
        EXPECT_EQ(bytes.find(plain), std::string::npos) << plain;
    }
}

TEST_F(ServerTest, ServerUsers) {
    const std::int64_t a = add(minimal("a"));
    const std::int64_t b = add(minimal("b"));
    auto added =
        db_add_server_user(state(), ServerUser{{}, b, "zeta", "z", "key", std::nullopt, "~/k"});
    ASSERT_TRUE(added);
    EXPECT_EQ(added->sort_order, 0);
    EXPECT_EQ(added->key_path, "~/k");
    ASSERT_TRUE(db_add_server_user(state(), ServerUser{{}, a, "beta", "b", "password", "pw", {}}));
    ASSERT_TRUE(
        db_add_server_user(state(), ServerUser{{}, b, "alpha", "a", "password", "pw2", {}}));

    std::vector<std::string> order;
    for (const ServerUser& u : must(db_get_all_server_users(state()))) order.push_back(u.label);
    // Users are grouped by server, those of a before those of b, and sorted by label within a
    // server: alpha precedes zeta although it was added later.
    EXPECT_EQ(order, (std::vector<std::string>{"beta", "alpha", "zeta"}));

    // No server has the id 999. Here the foreign key error reaches the caller in SQLite's words,
    // unlike a missing group on a server, which gets its own text.
    auto orphan = db_add_server_user(state(), ServerUser{{}, 999, "x", "x", "password", {}, {}});
    ASSERT_FALSE(orphan);
    EXPECT_EQ(orphan.error().message(), "FOREIGN KEY constraint failed");

    ASSERT_TRUE(db_delete_server_users_by_server(state(), b));
    order.clear();
    for (const ServerUser& u : must(db_get_all_server_users(state()))) order.push_back(u.label);
    EXPECT_EQ(order, std::vector<std::string>{"beta"});
}

}  // namespace
}  // namespace tc::test
