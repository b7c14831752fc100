// Sealed backups and the one-transaction restore, on a real catalogue.
#include "catalogue/backup_envelope.h"
#include "catalogue/catalogue_restore.h"
#include "catalogue/group_commands.h"
#include "catalogue/server_commands.h"
#include "catalogue/server_user_commands.h"
#include "catalogue/service_commands.h"
#include "catalogue_fixture.h"
#include "common/base64.h"

namespace tc::test {
namespace {

const std::string document =
    R"({"version": 1, "groups": [], "servers": [{"password": "pw-7f3a"}]})";

TEST(BackupEnvelopeTest, SealsUnderThePassphraseAndOpensOnlyWithIt) {
    auto sealed = seal_backup("correct horse", document);
    ASSERT_TRUE(sealed) << sealed.error().message();
    EXPECT_EQ(sealed->find("pw-7f3a"), std::string::npos) << "no password in the clear";
    const json envelope = json::parse(*sealed);
    std::vector<std::string> keys;
    for (const auto& [k, v] : envelope.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "kdf", "salt", "n", "r", "p",
                                              "cipher", "nonce", "data"}));
    EXPECT_EQ(envelope["format"], "tidecrest-backup");
    EXPECT_EQ(envelope["version"], 2);
    EXPECT_EQ(envelope["kdf"], "scrypt");
    EXPECT_EQ(envelope["cipher"], "aes-256-gcm");
    // GCM's usual nonce is 12 bytes, which base64 writes as 16 characters, so the length is
    // checked after decoding.
    EXPECT_EQ(base64_decode(envelope["nonce"].get<std::string>())->size(), 12u);

    auto opened = open_backup("correct horse", *sealed);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(*opened, document);

    auto again = seal_backup("correct horse", document);
    ASSERT_TRUE(again);
    EXPECT_NE(json::parse(*again)["salt"], envelope["salt"]) << "a fresh salt each time";

    // The near misses differ in the case of one letter or by a space at the end, so the passphrase
    // is used as typed, without trimming or case folding. An empty one is refused here with the
    // same text, while sealing has a message of its own for it.
    for (const char* wrong : {"correct horsE", "", "correct horse "}) {
        auto refused = open_backup(wrong, *sealed);
        ASSERT_FALSE(refused) << wrong;
        EXPECT_EQ(refused.error().message(), "백업 암호가 맞지 않거나 파일이 손상되었습니다.");
    }
    auto empty = seal_backup("", document);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message(), "백업 암호가 비어 있습니다.");
}

// Each header field is bound into the tag: a changed field fails as a wrong passphrase would,
// or is refused before any work when we do not support it.
TEST(BackupEnvelopeTest, ChangedOrStrangeEnvelopesAreRefused) {
    const json sealed = json::parse(*seal_backup("pw", document));
    // Alters one field of a copy and opens the result with the right passphrase, so a failure
    // comes from that field alone.
    auto changed = [&](const char* key, json value) {
        json e = sealed;
        e[key] = std::move(value);
        return open_backup("pw", e.dump());
    };
    std::string flipped = sealed["data"].get<std::string>();
    // Putting in A, or B where A already stands, guarantees a change that is still base64. The
    // data thus decodes and fails as wrong rather than as malformed.
    flipped[4] = flipped[4] == 'A' ? 'B' : 'A';
    // Exactly 16 characters, without the terminating zero. The salt is well formed, so the case
    // ends in wrong and not in malformed.
    const std::string other_salt =
        base64_encode(reinterpret_cast<const unsigned char*>("sixteen byte sal"), 16);
    const std::string wrong = "백업 암호가 맞지 않거나 파일이 손상되었습니다.";
    const std::string malformed = "암호화된 백업 파일의 형식이 올바르지 않습니다.";
    struct Case {
        const char* what;
        Result<std::string> outcome;
        std::string text;
    };
    // r=4 is a supported cost, so the attempt goes ahead and fails as wrong. The two values of n
    // are refused by name: scrypt needs about 128 * n * r bytes, and 128 * 16777216 * 8 is 16 GiB,
    // while 1000 is not the power of two that scrypt requires. "AAAA" is valid base64 but decodes
    // to 3 bytes, not the 12 of a nonce. The last case lacks its closing brace, so it does not
    // parse.
    const Case cases[] = {
        {"a byte of data", changed("data", flipped), wrong},
        {"the salt", changed("salt", other_salt), wrong},
        {"the cost", changed("r", 4), wrong},
        {"the version", changed("version", 3), "지원하지 않는 백업 암호화 방식입니다: version 3"},
        {"the cipher", changed("cipher", "aes-128-cbc"),
         "지원하지 않는 백업 암호화 방식입니다: cipher aes-128-cbc"},
        {"a cost that would take gigabytes", changed("n", 1u << 24),
         "지원하지 않는 백업 암호화 방식입니다: scrypt n=16777216 r=8 p=1"},
        {"n not a power of two", changed("n", 1000),
         "지원하지 않는 백업 암호화 방식입니다: scrypt n=1000 r=8 p=1"},
        {"a short nonce", changed("nonce", "AAAA"), malformed},
        {"data not base64", changed("data", "***"), malformed},
        {"another format", changed("format", "other"), malformed},
        {"no JSON at all", open_backup("pw", "{\"version\": 1"), malformed},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.outcome) << c.what;
        EXPECT_EQ(c.outcome.error().message(), c.text) << c.what;
    }
}

class RestoreTest : public CatalogueTest {
  protected:
    // Without `forwards`, as a backup made before forwards were kept.
    Result<json> restore(const std::string& mode, const json& groups, const json& servers,
                         std::optional<json> forwards = std::nullopt) {
        // No forwards and an empty list are different inputs: the first leaves the optional empty,
        // the second fills it with a list of no entries.
        std::optional<BackupEntries> forward_entries;
        if (forwards) forward_entries.emplace(forwards->begin(), forwards->end());
        return db_restore_catalogue(state(), mode, BackupEntries(groups.begin(), groups.end()),
                                    BackupEntries(servers.begin(), servers.end()),
                                    std::move(forward_entries));
    }
    // Groups as "name<parent name", servers as "name@group name", each sorted.
    std::string shape() {
        // The left joins keep groups without a parent and servers without a group, and ifnull
        // turns the missing name into empty text, as in "root<". Without it the whole
        // concatenation would be null and group_concat would skip the row. Ids are left out, so
        // catalogues can be compared by names and links.
        return sql_value(
                   "SELECT group_concat(x, ',') FROM (SELECT g.name || '<' || ifnull(p.name, '') "
                   "AS x FROM groups g LEFT JOIN groups p ON p.id = g.parent_id ORDER BY x)") +
               " | " +
               sql_value(
                   "SELECT group_concat(x, ',') FROM (SELECT s.name || '@' || ifnull(g.name, '') "
                   "AS x FROM servers s LEFT JOIN groups g ON g.id = s.group_id ORDER BY x)");
    }
};

// Entries made here carry id 7 whatever their name, and the forwards test relies on that number.
// extra is merged last, so its keys replace the defaults, such as port 0 for 22. A null group_id
// means no group.
json server_entry(const std::string& name, json group_id, json extra = json::object()) {
    json s = {{"id", 7},          {"name", name},         {"host", "10.0.0.1"},
              {"port", 22},       {"user", "ops"},        {"auth_type", "password"},
              {"password", "pw"}, {"group_id", group_id}, {"group_name", "ignored"}};
    s.update(extra);
    return s;
}

TEST_F(RestoreTest, ReplaceCreatesParentsFirstAndMapsTheFilesIds) {
    // Children stand before their parents: 30 needs 20, which needs 10, which comes fourth.
    // Creating groups in file order would find no parent yet for the first two. No entry has the
    // id 999, so orphan ends up at the top level.
    const json groups = {
        {{"id", 30}, {"name", "grandchild"}, {"parent_id", 20}, {"sort_order", 0}},
        {{"id", 20}, {"name", "child"}, {"parent_id", 10}},
        {{"id", 40}, {"name", "orphan"}, {"parent_id", 999}},
        {{"id", 10}, {"name", "root"}, {"parent_id", nullptr}},
        {{"id", 50}, {"name", "loop-a"}, {"parent_id", 60}},
        {{"id", 60}, {"name", "loop-b"}, {"parent_id", 50}},
    };
    // The three entries share id 7 and still become three servers. Group 12345 is not in the file,
    // so loose ends up without a group instead of failing the restore.
    const json servers = {server_entry("deep", 30), server_entry("loose", 12345),
                          server_entry("top", nullptr)};
    // Gives "replace" a service to delete, without which the count of 0 further down would prove
    // little.
    ASSERT_TRUE(db_add_service(state(), Service{{}, 1, "svc", "web", {}, {}, {}, {}, {}}));
    auto r = restore("replace", groups, servers);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, (json{{"groups", 6}, {"servers", 3}, {"forwards", 0}}));
    // A loop is cut where it closes: loop-b, created first, is top-level.
    EXPECT_EQ(shape(),
              "child<root,grandchild<child,loop-a<loop-b,loop-b<,orphan<,root< | "
              "deep@grandchild,loose@,top@");
    EXPECT_EQ(sql_value("SELECT count(*) FROM services"), "0") << "replace deletes services too";
    // Reading through the command gives the password back, while the column holds something else.
    // The entries share one password, so it does not matter which server comes first.
    EXPECT_EQ(must(db_get_servers(state())).front().password, "pw");
    EXPECT_NE(sql_value("SELECT password FROM servers LIMIT 1"), "pw") << "stored protected";
}

// The bridge's own rules, applied to every entry before anything is touched; each refused entry
// is named with its number, its name and why.
TEST_F(RestoreTest, RefusedEntriesAreAllListedAndNothingChanges) {
    const std::string before = shape();
    // Numbers in the message are positions from 1 and count the accepted entries too: "fine" is
    // group 1, the object without a name is group 2 and the bare text is group 3. Those two have
    // no name to show, so the number stands alone.
    const json groups = {{{"id", 1}, {"name", "fine"}}, {{"id", 2}}, "text"};
    const json servers = {
        server_entry("ok", 1),
        server_entry("evil", 1, {{"host", "-oProxyCommand=x"}}),
        server_entry("nl", nullptr, {{"user", "root\nx"}}),
        server_entry("zero", nullptr, {{"port", 0}}),
        json{{"name", "portless"}, {"host", "h"}, {"user", "u"}, {"auth_type", "password"}},
    };
    auto r = restore("replace", groups, servers);
    ASSERT_FALSE(r);
    const std::string name_rule =
        "a name that does not start with \"-\" and holds no white space or control characters";
    const std::string group_rule =
        "an object with a \"name\" text and optional integer \"id\" and \"parent_id\"";
    EXPECT_EQ(
        r.error().message(),
        "받아들일 수 없는 항목이 있어 아무것도 바꾸지 않았습니다.\n"
        "그룹 2: must be " +
            group_rule +
            "\n"
            "그룹 3: must be " +
            group_rule +
            "\n"
            "서버 2 \"evil\": must be an object whose \"host\" is " +
            name_rule +
            "\n"
            "서버 3 \"nl\": must be an object whose \"user\" is " +
            name_rule +
            "\n"
            "서버 4 \"zero\": must be an object whose \"port\" is an integer from 1 to 65535\n"
            "서버 5 \"portless\": must be an object with the key \"port\"");
    EXPECT_EQ(shape(), before);

    // Empty lists leave the mode as the one thing to refuse.
    auto mode = restore("everything", json::array(), json::array());
    ASSERT_FALSE(mode);
    EXPECT_EQ(mode.error().message(),
              "복구 방식은 \"replace\" 또는 \"merge\"여야 합니다: \"everything\"");
}

// A failure half-way (a group name the catalogue has) rolls back the groups made before it, and
// in "replace" mode the deletions too.
TEST_F(RestoreTest, AFailureHalfWayLeavesTheCatalogueAsItWas) {
    // Group, server and user are added in this order because the later ones take the id of the one
    // before.
    const std::int64_t prod = must(db_add_group(state(), "prod", std::nullopt)).id;
    Server web;
    web.name = "web";
    web.host = "h";
    web.port = 22;
    web.user = "u";
    web.auth_type = "password";
    web.group_id = prod;
    const std::int64_t web_id = must(db_add_server(state(), web)).id.value();
    ASSERT_TRUE(
        db_add_server_user(state(), ServerUser{{}, web_id, "l", "u", "password", "p", {}}));
    const std::string before = shape();

    const json clash = {{{"id", 1}, {"name", "fresh"}}, {{"id", 2}, {"name", "prod"}}};
    auto merged = restore("merge", clash, json::array({server_entry("never", 1)}));
    ASSERT_FALSE(merged);
    EXPECT_EQ(merged.error().message(), "같은 이름의 그룹이 이미 있습니다: \"prod\"");
    EXPECT_EQ(shape(), before);

    // "replace" removes the existing prod group, so the clash has to come from within the file:
    // the second "dup" fails after the first was created.
    const json twice = {{{"id", 1}, {"name", "dup"}}, {{"id", 2}, {"name", "dup"}}};
    ASSERT_FALSE(restore("replace", twice, json::array()));
    EXPECT_EQ(shape(), before);
    // shape() does not cover users, so their survival is counted separately.
    EXPECT_EQ(sql_value("SELECT count(*) FROM server_users"), "1");

    // Runs after two rollbacks, so it also shows that the catalogue still takes a restore. The
    // file's id 5 need not be the id the new group gets, so the link is checked by name.
    auto merged_ok = restore("merge", json::array({{{"id", 5}, {"name", "new"}}}),
                             json::array({server_entry("added", 5)}));
    ASSERT_TRUE(merged_ok) << merged_ok.error().message();
    EXPECT_EQ(sql_value("SELECT g.name FROM servers s JOIN groups g ON g.id = s.group_id "
                        "WHERE s.name = 'added'"),
              "new");
    EXPECT_EQ(sql_value("SELECT count(*) FROM servers WHERE name = 'web'"), "1") << "merge keeps";
}

// A backup's forwards follow their server to its new id; one naming no server of the file, or
// with a field that could reach the client as an option, refuses the restore.
TEST_F(RestoreTest, ForwardsFollowTheirServersNewId) {
    json tunnel = {{"id", 3},        {"server_id", 7},        {"name", "db"},
                   {"kind", "local"}, {"listen_port", 15432}, {"target_host", "db.internal"},
                   {"target_port", 5432}, {"auto_start", true}};
    json stray = tunnel;
    stray["server_id"] = 8;
    json evil = tunnel;
    evil["listen_address"] = "-oProxyCommand=x";
    // The acceptable forward comes first, so the refused ones are numbers 2 and 3. Both complaints
    // stand in one message, so find looks for the start of each.
    auto refused = restore("replace", json::array(), json::array({server_entry("web", nullptr)}),
                           json::array({tunnel, stray, evil}));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message().find("포워딩 2 \"db\": must be an object whose \"server_id\""),
              std::string::npos)
        << refused.error().message();
    EXPECT_NE(refused.error().message().find("포워딩 3 \"db\": must be an object whose \"listen_address\""),
              std::string::npos)
        << refused.error().message();

    auto r = restore("replace", json::array(), json::array({server_entry("web", nullptr)}),
                     json::array({tunnel}));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ((*r)["forwards"], 1);
    // The join gives a row only if the forward holds the id of a server now in the catalogue,
    // whatever that id is. auto_start is stored as a number, so true reads back as the final 1.
    EXPECT_EQ(sql_value("SELECT s.name || ' ' || f.listen_address || ':' || f.listen_port || ' ' || "
                        "f.auto_start FROM forwards f JOIN servers s ON s.id = f.server_id"),
              "web 127.0.0.1:15432 1");
}

}  // namespace
}  // namespace tc::test
