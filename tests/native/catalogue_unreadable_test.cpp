// Stored passwords that do not read (a damaged value, a key that is gone) never hide the rest of
// the catalogue, are kept through saves until entered again, and a new key takes over every
// password that still reads.
#include "catalogue/key_commands.h"
#include "catalogue/key_store.h"
#include "catalogue/server_commands.h"
#include "catalogue/server_user_commands.h"
#include "catalogue_fixture.h"

namespace tc::test {
namespace {

class UnreadablePasswordTest : public CatalogueTest {
  protected:
    std::int64_t add(const std::string& name, std::optional<std::string> password,
                     std::optional<std::string> tunnel_password = std::nullopt) {
        Server in;
        in.name = name;
        in.host = name + ".example";
        in.user = "u";
        in.auth_type = "password";
        in.password = std::move(password);
        in.tunnel_password = std::move(tunnel_password);
        in.tunnel_enabled = in.tunnel_password.has_value();
        return must(db_add_server(state(), in)).id.value();
    }

    Server listed(const std::string& name) {
        for (Server& s : must(db_get_servers(state())))
            if (s.name == name) return s;
        throw std::runtime_error("not listed: " + name);
    }

    std::string stored(const std::string& column, std::int64_t id) {
        return sql_value("SELECT " + column + " FROM servers WHERE id=" + std::to_string(id));
    }

    // Changes one base64 character of a protected value: the value keeps its shape and fails its
    // check.
    void damage(std::int64_t id) {
        sql(("UPDATE servers SET password = substr(password, 1, 10) || "
             "(CASE substr(password, 11, 1) WHEN 'A' THEN 'B' ELSE 'A' END) || "
             "substr(password, 12) WHERE id=" +
             std::to_string(id))
                .c_str());
    }
};

TEST_F(UnreadablePasswordTest, ADamagedValueIsFlaggedAndTheRestListsAsUsual) {
    const auto alpha = add("alpha", "a-pass");
    const auto beta = add("beta", "b-pass", "jump-pass");
    ServerUser extra{{}, alpha, "ops", "ops", "password", "ops-pass", std::nullopt};
    ASSERT_TRUE(db_add_server_user(state(), extra));
    damage(beta);
    start();

    const Server a = listed("alpha");
    EXPECT_EQ(a.password, "a-pass");
    EXPECT_FALSE(a.password_unreadable);
    const Server b = listed("beta");
    EXPECT_EQ(b.password, std::nullopt);
    EXPECT_TRUE(b.password_unreadable);
    EXPECT_EQ(b.tunnel_password, "jump-pass") << "the other password of the row still reads";
    EXPECT_FALSE(b.tunnel_password_unreadable);
    const auto users = must(db_get_all_server_users(state()));
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].password, "ops-pass");
    EXPECT_EQ(state().key_problem(), std::nullopt) << "the key is there; one value is damaged";

    // Users' damaged values are flagged the same way.
    sql("UPDATE server_users SET password = 'tc1:' || substr(password, 5, 20)");
    const auto damaged_users = must(db_get_all_server_users(state()));
    EXPECT_EQ(damaged_users[0].password, std::nullopt);
    EXPECT_TRUE(damaged_users[0].password_unreadable);
}

// The page sends the server back as loaded: an unreadable password comes back null with its flag,
// and must not clear what is stored (it may read again once its key is back).
TEST_F(UnreadablePasswordTest, ASaveKeepsAnUnreadableValueUntilANewOneIsEntered) {
    const auto beta = add("beta", "b-pass", "jump-pass");
    damage(beta);
    const std::string damaged = stored("password", beta);

    Server rename;
    rename.id = beta;
    rename.name = "beta-renamed";
    rename.host = "beta.example";
    rename.user = "u";
    rename.auth_type = "password";
    rename.password_unreadable = true;
    rename.tunnel_enabled = true;
    rename.tunnel_password = "jump-pass";
    ASSERT_TRUE(db_update_server(state(), rename));
    EXPECT_EQ(stored("password", beta), damaged);
    EXPECT_TRUE(listed("beta-renamed").password_unreadable);

    // Entered again, it is stored and reads from then on.
    Server entered = rename;
    entered.password = "b-new";
    ASSERT_TRUE(db_update_server(state(), entered));
    start();
    const Server b = listed("beta-renamed");
    EXPECT_EQ(b.password, "b-new");
    EXPECT_FALSE(b.password_unreadable);

    // Without the flag, a null password clears the column as before.
    Server cleared = rename;
    cleared.password_unreadable = false;
    ASSERT_TRUE(db_update_server(state(), cleared));
    EXPECT_EQ(stored("password", beta), "");
}

TEST_F(UnreadablePasswordTest, ANewKeyProtectsAgainWhatStillReadsAndLeavesTheRestFlagged) {
    const auto good = add("good", "g-pass", "g-jump");
    const auto bad = add("bad", "b-pass");
    const auto old = add("old", std::nullopt);
    sql(("UPDATE servers SET password='plain-old' WHERE id=" + std::to_string(old)).c_str());
    damage(bad);
    const std::string key_before = file_bytes(key_file_path(dir_.path()));
    const std::string good_before = stored("password", good);
    const std::string bad_before = stored("password", bad);

    auto renewal = renew_credential_key(state(), dir_.path());
    ASSERT_TRUE(renewal) << renewal.error().message();
    EXPECT_EQ(renewal->reprotected, 3) << "good's two passwords and the plain one";
    EXPECT_EQ(renewal->unreadable, 1);
    EXPECT_NE(file_bytes(key_file_path(dir_.path())), key_before);
    EXPECT_NE(stored("password", good), good_before);
    EXPECT_TRUE(stored("password", old).starts_with("tc1:"));
    EXPECT_EQ(stored("password", bad), bad_before) << "an unreadable value is left as it was";

    start();  // the next start finds the new key
    EXPECT_EQ(listed("good").password, "g-pass");
    EXPECT_EQ(listed("good").tunnel_password, "g-jump");
    EXPECT_EQ(listed("old").password, "plain-old");
    EXPECT_TRUE(listed("bad").password_unreadable);
}

// The key file is gone while passwords protected with it are stored: they stay unreadable, a
// new key is made all the same, and what is entered from then on is kept under it.
TEST_F(UnreadablePasswordTest, ANewKeyAfterTheKeyFileWasRemoved) {
    const auto lost = add("lost", "l-pass");
    const auto old = add("old", std::nullopt);
    sql(("UPDATE servers SET password='plain-old' WHERE id=" + std::to_string(old)).c_str());
    std::filesystem::remove(key_file_path(dir_.path()));
    start();
    ASSERT_TRUE(state().key_problem());

    auto renewal = renew_credential_key(state(), dir_.path());
    ASSERT_TRUE(renewal) << renewal.error().message();
    EXPECT_EQ(renewal->reprotected, 1);
    EXPECT_EQ(renewal->unreadable, 1);
    EXPECT_TRUE(std::filesystem::exists(key_file_path(dir_.path())));
    EXPECT_EQ(state().key_problem(), std::nullopt);
    EXPECT_TRUE(stored("password", old).starts_with("tc1:"));

    Server entered;
    entered.id = lost;
    entered.name = "lost";
    entered.host = "lost.example";
    entered.user = "u";
    entered.auth_type = "password";
    entered.password = "l-new";
    ASSERT_TRUE(db_update_server(state(), entered));
    start();
    EXPECT_EQ(listed("lost").password, "l-new");
    EXPECT_EQ(listed("old").password, "plain-old");
}

}  // namespace
}  // namespace tc::test
