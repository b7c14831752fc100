// The catalogue commands as the bridge binds them: record arguments decoded from the page's JSON,
// refusals before anything runs, and the replies' keys in record order.
#include "catalogue/group_commands.h"
#include "catalogue/record_args.h"
#include "catalogue/server_commands.h"
#include "catalogue/server_user_commands.h"
#include "catalogue/service_commands.h"
#include "catalogue_fixture.h"
#include "host/command.h"

namespace tc::test {
namespace {

// Runs commands through the step that binds JSON arguments, so a test meets both a refusal by the
// binder and an error from the command itself as one Result.
class BridgeCallTest : public CatalogueTest {
  protected:
    // F is the command function and keys name its arguments in the JSON object. When bind fails,
    // its error is returned and the command is not run; otherwise the result is what the command
    // answered.
    template <auto F, class... Keys>
    Result<json> invoke(const char* name, const json& args, Keys... keys) {
        // The state goes into held before bind, which receives it next to the JSON. held and
        // command are declared ahead of bound, so they are destroyed after it.
        ManagedState held;
        held.put(state());
        const Command command = make_command<F>(name, Runs::ui, keys...);
        auto bound = command.bind(args, held, 1);
        if (!bound) return std::move(bound).error();
        // The callback stores the reply in this local, which is read as soon as the bound call
        // returns. invoke therefore suits commands that answer within that call; one that answered
        // later would leave nothing here to read.
        std::optional<Result<json>> answer;
        (*bound)([&](Result<json> outcome) { answer = std::move(outcome); });
        return std::move(*answer);
    }
    Result<json> add_server(const json& server) {
        return invoke<&db_add_server>("db_add_server", {{"server", server}}, "server");
    }
    // Gives one string such as "2/1/0" for servers, users and services. The slashes keep the
    // counts apart, so 1 and 12 do not read like 11 and 2. Equal strings show equal counts, not
    // unchanged contents.
    std::string rows() {
        return sql_value(
            "SELECT (SELECT count(*) FROM servers) || '/' || (SELECT count(*) FROM server_users)"
            " || '/' || (SELECT count(*) FROM services)");
    }
};

// Works as an order check because json iterates in insertion order. With sorted keys a group would
// list parent_id before sort_order and the comparison below would fail.
std::vector<std::string> keys_of(const json& object) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : object.items()) keys.push_back(k);
    return keys;
}

// These five keys are enough for a server to be accepted. The refusal cases change one key of it
// at a time, so a refusal can be traced to that key.
const json valid_server = {
    {"name", "web"}, {"host", "h"}, {"port", 22}, {"user", "u"}, {"auth_type", "password"}};

// base is a copy, so the shared records stay as they are between cases. The assignment replaces a
// key that is there, such as port, and adds one that is not, such as tunnel_port.
json with(json base, const std::string& key, json value) {
    base[key] = std::move(value);
    return base;
}
// A missing key is refused in other words than a null one: no name gives "with the key", a null
// name gives "is a string".
json without(json base, const std::string& key) {
    base.erase(key);
    return base;
}

const std::string rule_name =
    "a name that does not start with \"-\" and holds no white space or control characters";

TEST_F(BridgeCallTest, BadServerRecordsAreRefusedAndWriteNothing) {
    const std::string before = rows();
    const std::string prefix = "Command db_add_server: argument \"server\" must be ";
    struct Case {
        json server;
        std::string refusal;
    };
    const Case cases[] = {
        {"web", "an object with the keys of a server"},
        {json::array(), "an object with the keys of a server"},
        {without(valid_server, "name"), "an object with the key \"name\""},
        {without(valid_server, "port"), "an object with the key \"port\""},
        {with(valid_server, "name", nullptr), "an object whose \"name\" is a string"},
        {with(valid_server, "port", 70000),
         "an object whose \"port\" is an integer from 0 to 65535"},
        {with(valid_server, "port", -1), "an object whose \"port\" is an integer from 0 to 65535"},
        {with(valid_server, "port", "22"),
         "an object whose \"port\" is an integer from 0 to 65535"},
        {with(valid_server, "port", 22.5),
         "an object whose \"port\" is an integer from 0 to 65535"},
        {with(valid_server, "tunnel_port", 65536),
         "an object whose \"tunnel_port\" is an integer from 0 to 65535"},
        {with(valid_server, "group_id", "1"),
         "an object whose \"group_id\" is a signed 64-bit integer"},
        {with(valid_server, "tunnel_enabled", 1),
         "an object whose \"tunnel_enabled\" is true or false"},
        {with(valid_server, "password", 1234), "an object whose \"password\" is a string"},
        // Values that would reach the SSH client's command line as something else.
        {with(valid_server, "host", "-oProxyCommand=x"),
         "an object whose \"host\" is " + rule_name},
        {with(valid_server, "host", "web 01"), "an object whose \"host\" is " + rule_name},
        {with(valid_server, "host", "web\u3000"), "an object whose \"host\" is " + rule_name},
        {with(valid_server, "user", "root\nx"), "an object whose \"user\" is " + rule_name},
        {with(valid_server, "user", "a\u0085b"), "an object whose \"user\" is " + rule_name},
        {with(valid_server, "port", 0), "an object whose \"port\" is an integer from 1 to 65535"},
        {with(valid_server, "tunnel_port", 0),
         "an object whose \"tunnel_port\" is an integer from 1 to 65535"},
        {with(valid_server, "tunnel_host", "-J"),
         "an object whose \"tunnel_host\" is " + rule_name},
        {with(valid_server, "tunnel_user", "a\tb"),
         "an object whose \"tunnel_user\" is " + rule_name},
        {with(valid_server, "key_path", "/k\x7f"),
         "an object whose \"key_path\" is a path without control characters"},
        {with(valid_server, "tunnel_key_path", "/k\r"),
         "an object whose \"tunnel_key_path\" is a path without control characters"},
        {with(valid_server, "session_log", "verbose"),
         "an object whose \"session_log\" is \"off\", \"plain\" or \"raw\""},
    };
    for (const Case& c : cases) {
        auto r = add_server(c.server);
        ASSERT_FALSE(r) << c.server.dump();
        EXPECT_EQ(r.error().message(), prefix + c.refusal) << c.server.dump();
    }
    // The argument itself is missing here, so the message has no "must be" part and does not use
    // prefix.
    auto no_arg = invoke<&db_add_server>("db_add_server", json::object(), "server");
    ASSERT_FALSE(no_arg);
    EXPECT_EQ(no_arg.error().message(), "Command db_add_server: missing argument \"server\"");
    EXPECT_EQ(rows(), before);
}

// The rules refuse only what would change the command line: a dash inside a name, a user name in
// Hangul, a key path with spaces and the highest port all pass.
TEST_F(BridgeCallTest, OrdinaryNamesPathsAndPortsPass) {
    // Port 65535 and tunnel_port 1 are the two ends of the accepted range. A space passes in
    // key_path, where the rule bars control characters, though a space in host is refused.
    json sent = valid_server;
    sent["host"] = "web-01.example";
    sent["user"] = "운영자";
    sent["port"] = 65535;
    sent["key_path"] = "/home/me/My Keys/id_ed25519";
    sent["tunnel_enabled"] = true;
    sent["tunnel_host"] = "[::1]";
    sent["tunnel_port"] = 1;
    sent["tunnel_user"] = "jump_user";
    auto r = add_server(sent);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ((*r)["key_path"], "/home/me/My Keys/id_ed25519");
}

TEST_F(BridgeCallTest, OptionalKeysMayBeNullOrAbsentAndUnknownKeysAreIgnored) {
    json sent = valid_server;
    for (const char* k :
         {"id", "password", "key_path", "group_id", "tunnel_enabled", "tunnel_host", "tunnel_port",
          "tunnel_user", "tunnel_auth_type", "tunnel_password", "tunnel_key_path", "session_log"}) {
        sent[k] = nullptr;
    }
    // Both are keys of the reply that the record cannot set: the 5 sent comes back as 0, and
    // "ignored" as null because the server has no group.
    sent["group_name"] = "ignored";
    sent["sort_order"] = 5;
    auto r = add_server(sent);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ((*r)["tunnel_enabled"], false);
    EXPECT_EQ((*r)["sort_order"], 0);
    EXPECT_TRUE((*r)["group_name"].is_null());

    auto absent = add_server(valid_server);
    ASSERT_TRUE(absent);
    EXPECT_EQ((*absent)["tunnel_enabled"], false);
}

TEST_F(BridgeCallTest, BadUserAndServiceRecordsAreRefused) {
    const std::string before = rows();
    // A user record spells its keys in snake case and a service record in camel case, which is why
    // the service case with server_id is refused.
    const json user = {{"server_id", 1}, {"label", "l"}, {"user", "u"}, {"auth_type", "key"}};
    const json service = {{"serverId", 1}, {"name", "n"}, {"serviceType", "web"}};
    struct Case {
        const char* command;
        Result<json> outcome;
        std::string refusal;
    };
    // The calls run while this table is built, so before has to be read above it and the loop just
    // looks at stored results. In the last case 1 is fine and "2" is not, and one bad element
    // refuses the whole array. A service's port is described as a signed 64-bit integer, without
    // the range a server's port has.
    const Case cases[] = {
        {"user without server_id",
         invoke<&db_add_server_user>("db_add_server_user", {{"user", without(user, "server_id")}},
                                     "user"),
         "Command db_add_server_user: argument \"user\" must be an object with the key "
         "\"server_id\""},
        {"user id as text",
         invoke<&db_add_server_user>("db_add_server_user", {{"user", with(user, "id", "7")}},
                                     "user"),
         "Command db_add_server_user: argument \"user\" must be an object whose \"id\" is a signed "
         "64-bit "
         "integer"},
        {"user name starting with a dash",
         invoke<&db_add_server_user>("db_add_server_user", {{"user", with(user, "user", "-l")}},
                                     "user"),
         "Command db_add_server_user: argument \"user\" must be an object whose \"user\" is " +
             rule_name},
        {"user key path with a line break",
         invoke<&db_add_server_user>("db_add_server_user",
                                     {{"user", with(user, "key_path", "/k\n-oX")}}, "user"),
         "Command db_add_server_user: argument \"user\" must be an object whose \"key_path\" is "
         "a path without control characters"},
        {"service with snake-case keys",
         invoke<&db_add_service>(
             "db_add_service",
             {{"service", {{"server_id", 1}, {"name", "n"}, {"service_type", "web"}}}}, "service"),
         "Command db_add_service: argument \"service\" must be an object with the key "
         "\"serverId\""},
        {"service port as text",
         invoke<&db_add_service>("db_add_service", {{"service", with(service, "port", "80")}},
                                 "service"),
         "Command db_add_service: argument \"service\" must be an object whose \"port\" is a "
         "signed 64-bit "
         "integer"},
        {"related ids not integers",
         invoke<&db_set_service_related_servers>("db_set_service_related_servers",
                                                 {{"serviceId", 1}, {"serverIds", {1, "2"}}},
                                                 "serviceId", "serverIds"),
         "Command db_set_service_related_servers: argument \"serverIds\" must be an array of "
         "signed 64-bit "
         "integers"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.outcome) << c.command;
        EXPECT_EQ(c.outcome.error().message(), c.refusal) << c.command;
    }
    EXPECT_EQ(rows(), before);
}

// The page reads records by key, but their keys go out in the order the records list them.
TEST_F(BridgeCallTest, RepliesKeepTheRecordKeyOrder) {
    // parentId is named as an argument but left out of the JSON. An optional argument may be
    // missing, whereas leaving out "server" was an error.
    auto group = invoke<&db_add_group>("db_add_group", {{"name", "G"}}, "name", "parentId");
    ASSERT_TRUE(group) << group.error().message();
    EXPECT_EQ(keys_of(*group), (std::vector<std::string>{"id", "name", "sort_order", "parent_id"}));
    EXPECT_TRUE((*group)["parent_id"].is_null()) << "parentId left out means none";

    auto server = add_server(valid_server);
    ASSERT_TRUE(server);
    // Comparing whole vectors fails on a new or lost key as well as on a changed order, so a key
    // added to the record has to be added here too.
    EXPECT_EQ(keys_of(*server), (std::vector<std::string>{
                                    "id", "name", "host", "port", "user", "auth_type", "password",
                                    "key_path", "group_id", "group_name", "sort_order",
                                    "tunnel_enabled", "tunnel_host", "tunnel_port", "tunnel_user",
                                    "tunnel_auth_type", "tunnel_password", "tunnel_key_path", "session_log",
                                    "password_unreadable", "tunnel_password_unreadable"}));
    // The user and service records below refer to this server, so it has to be added before them.
    const json server_id = (*server)["id"];

    auto user = invoke<&db_add_server_user>(
        "db_add_server_user",
        {{"user", {{"server_id", server_id}, {"label", "l"}, {"user", "u"}, {"auth_type", "key"}}}},
        "user");
    ASSERT_TRUE(user) << user.error().message();
    EXPECT_EQ(keys_of(*user),
              (std::vector<std::string>{"id", "server_id", "label", "user", "auth_type", "password",
                                        "key_path", "sort_order", "password_unreadable"}));

    auto service = invoke<&db_add_service>(
        "db_add_service",
        {{"service", {{"serverId", server_id}, {"name", "n"}, {"serviceType", "web"}}}}, "service");
    ASSERT_TRUE(service) << service.error().message();
    EXPECT_EQ(
        keys_of(*service),
        (std::vector<std::string>{"id", "server_id", "name", "service_type", "url", "host", "port",
                                  "username", "notes", "sort_order", "related_server_ids"}));

    // at(0) needs a service in the list, which the one just added provides. This listing adds
    // server_name and related_server_names to the keys of a single service.
    auto all = invoke<&db_get_all_services>("db_get_all_services", json::object());
    ASSERT_TRUE(all);
    EXPECT_EQ(keys_of(all->at(0)),
              (std::vector<std::string>{"id", "server_id", "server_name", "name", "service_type",
                                        "url", "host", "port", "username", "notes", "sort_order",
                                        "related_server_ids", "related_server_names"}));

    // The record binds, since id is optional there. The command then refuses it, so the message
    // lacks the "Command db_update_server" prefix of a binding refusal.
    auto missing =
        invoke<&db_update_server>("db_update_server", {{"server", valid_server}}, "server");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "missing id");
}

}  // namespace
}  // namespace tc::test
