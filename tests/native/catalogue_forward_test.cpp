// Port forwards in a real catalogue file: what the page may save, and what goes with a server.
#include <gtest/gtest.h>

#include "catalogue/forward_records.h"
#include "catalogue/server_commands.h"
#include "native/catalogue_fixture.h"

namespace tc::test {
namespace {

// Checks port forwards at two levels: ArgDecoder<Forward> turning JSON into a Forward or refusing
// it, and the rows that the forward commands store and list. The decoding cases need no catalogue
// and are plain tests, while the storage case uses this fixture, whose add_server supplies the
// server row that a forward's server_id refers to. Both start from the valid JSON of local_forward
// and change only the keys a case is about, so a refusal can be traced to that change.
class ForwardStoreTest : public CatalogueTest {
  protected:
    // The name matters to callers because forwards are listed by server name. must() throws when
    // the insert fails, since gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    std::int64_t add_server(const std::string& name) {
        Server s;
        s.name = name;
        s.host = "10.0.0.1";
        s.user = "ops";
        s.auth_type = "password";
        return must(db_add_server(state(), s)).id.value();
    }
};

// Leaves out listen_address and auto_start on purpose, so that a decode of this object also shows
// the defaults.
json local_forward(std::int64_t server_id) {
    return {{"server_id", server_id},  {"name", "db"},
            {"kind", "local"},         {"listen_port", 15432},
            {"target_host", "db.lan"}, {"target_port", 5432}};
}

// Every field ends up in one argument of the SSH client: nothing that could read as an option,
// a second argument or a socket path gets through, and the listen address defaults to loopback.
TEST(ForwardTest, RefusesWhatCouldChangeTheClientsCommandLine) {
    struct Case {
        const char* what;
        json change;
        const char* refusal;  // null: accepted
    };
    const std::string address_rule =
        "a host name or IP address (letters, digits and \".-_:\", not starting with \"-\")";
    const Case cases[] = {
        {"as given", json::object(), nullptr},
        {"IPv6 loopback", {{"listen_address", "::1"}}, nullptr},
        {"option", {{"listen_address", "-oProxyCommand=x"}}, "listen_address"},
        {"space", {{"target_host", "a b"}}, "target_host"},
        {"line break", {{"target_host", "a\nb"}}, "target_host"},
        {"socket path", {{"listen_address", "/tmp/s"}}, "listen_address"},
        {"empty address", {{"listen_address", ""}}, "listen_address"},
        {"port 0", {{"listen_port", 0}}, "listen_port"},
        {"port too big", {{"target_port", 65536}}, "target_port"},
        {"kind", {{"kind", "sideways"}}, "kind"},
        {"empty name", {{"name", ""}}, "name"},
        {"null name", {{"name", nullptr}}, "name"},
        {"null listen address", {{"listen_address", nullptr}}, nullptr},
    };
    for (const Case& c : cases) {
        json v = local_forward(1);
        // update() overwrites a key that is present and adds one that is not. A null in the change
        // stays in the object as a null value, which is what the null cases need.
        v.update(c.change);
        auto r = ArgDecoder<Forward>::decode(v);
        if (!c.refusal) {
            ASSERT_TRUE(r) << c.what << ": " << r.error().message();
            continue;
        }
        ASSERT_FALSE(r) << c.what;
        // Looks for the key in quotes, so the refusal must name the field at fault while its
        // wording stays free.
        EXPECT_NE(r.error().message().find("\"" + std::string(c.refusal) + "\""), std::string::npos)
            << c.what << ": " << r.error().message();
    }
    auto plain = ArgDecoder<Forward>::decode(local_forward(1));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->listen_address, "127.0.0.1");

    // A null counts as a key left out, and the refusal says so.
    json null_kind = local_forward(1);
    null_kind["kind"] = nullptr;
    EXPECT_EQ(ArgDecoder<Forward>::decode(null_kind).error().message(),
              "an object with the key \"kind\"");

    // Only the host is removed and target_port is still 5432, so one half of a target is not
    // enough for a local forward.
    json no_target = local_forward(1);
    no_target.erase("target_host");
    EXPECT_EQ(ArgDecoder<Forward>::decode(no_target).error().message(),
              "an object with \"target_host\" and \"target_port\" for a local or remote forward");
    no_target["kind"] = "dynamic";
    // What an earlier kind left in the editor is neither checked nor kept.
    no_target["target_host"] = "not an address";
    auto socks = ArgDecoder<Forward>::decode(no_target);
    ASSERT_TRUE(socks) << socks.error().message();
    EXPECT_FALSE(socks->target_host) << "a SOCKS forward keeps no target";
    EXPECT_FALSE(socks->target_port) << "a SOCKS forward keeps no target";
}

TEST_F(ForwardStoreTest, AddUpdateListAndGoWithTheirServer) {
    const std::int64_t web = add_server("web");
    const std::int64_t db = add_server("db");
    auto added = db_add_forward(state(), must(ArgDecoder<Forward>::decode(local_forward(web))));
    ASSERT_TRUE(added) << added.error().message();
    json socks = {{"server_id", db},
                  {"name", "socks"},
                  {"kind", "dynamic"},
                  {"listen_port", 1080},
                  {"auto_start", true}};
    ASSERT_TRUE(db_add_forward(state(), must(ArgDecoder<Forward>::decode(socks))));

    // The update finds its row by the id inside the decoded forward, so the whole object is sent
    // again with that id and the new port.
    json changed = local_forward(web);
    changed["id"] = added->id;
    changed["listen_port"] = 25432;
    ASSERT_TRUE(db_update_forward(state(), must(ArgDecoder<Forward>::decode(changed))));

    auto all = must(db_get_forwards(state()));
    ASSERT_EQ(all.size(), 2u);
    // web was added first, yet the forward of db is expected first, so the order cannot come from
    // ids. The id is copied from the result and therefore not checked here. The other values are,
    // including the loopback address that was never sent and the nulls of a forward without a
    // target.
    EXPECT_EQ(json(all[0]).dump(), json({{"id", all[0].id},
                                         {"server_id", db},
                                         {"name", "socks"},
                                         {"kind", "dynamic"},
                                         {"listen_address", "127.0.0.1"},
                                         {"listen_port", 1080},
                                         {"target_host", nullptr},
                                         {"target_port", nullptr},
                                         {"auto_start", true},
                                         {"sort_order", 0}})
                                       .dump())
        << "by server name: db before web";
    EXPECT_EQ(all[1].listen_port, 25432);

    // Takes the forward on port 25432 with it and leaves the SOCKS one of the other server, hence
    // the count of 1.
    ASSERT_TRUE(db_delete_server(state(), web));
    EXPECT_EQ(sql_value("SELECT count(*) FROM forwards"), "1")
        << "deleting a server deletes its forwards";
    ASSERT_TRUE(db_delete_forward(state(), all[0].id));
    EXPECT_EQ(sql_value("SELECT count(*) FROM forwards"), "0");
}

}  // namespace
}  // namespace tc::test
