// The service commands on a real catalogue, and the reading of the aggregated related lists.
#include <map>
#include "catalogue/related_lists.h"
#include "catalogue/server_commands.h"
#include "catalogue/service_commands.h"

#include "catalogue_fixture.h"

namespace tc::test {
namespace {

// Takes services through adding, linking, listing, updating and deleting, with attention to the
// related servers each one carries. Links are not part of the add: they are set by
// db_set_service_related_servers once the service has an id, and read back through the listings.
// db_get_services lists the services of one server with the related ids, while db_get_all_services
// also gives the related names and the server's own name. The last test needs no catalogue and
// checks split_related_ids, which turns the joined id text into numbers.
class ServiceTest : public CatalogueTest {
  protected:
    std::int64_t server(const std::string& name) {
        Server in;
        in.name = name;
        in.host = "h";
        in.user = "u";
        in.auth_type = "key";
        return db_add_server(state(), in)->id.value();
    }
    // Leaves the optional fields unset, which the update test relies on to see them cleared.
    Service input(std::int64_t server_id, std::string name) {
        Service in;
        in.server_id = server_id;
        in.name = std::move(name);
        in.service_type = "web";
        return in;
    }
    std::int64_t service(std::int64_t server_id, const std::string& name) {
        return db_add_service(state(), input(server_id, name))->id.value();
    }
    // server_id is the server the service belongs to, not one it is linked to; with any other id
    // the service is not in the list and this throws.
    std::vector<std::int64_t> related(std::int64_t service_id, std::int64_t server_id) {
        for (const Service& s : must(db_get_services(state(), server_id))) {
            if (s.id == service_id) return s.related_server_ids;
        }
        throw std::runtime_error("service not listed");
    }
};

TEST_F(ServiceTest, AddGivesBackTheServiceWithNoRelatedServersYet) {
    const std::int64_t host = server("host");
    const std::int64_t other = server("other");
    Service in = input(host, "shop");
    in.url = "https://shop.example";
    in.port = 8443;
    in.notes = "메모";
    auto added = db_add_service(state(), in);
    ASSERT_TRUE(added) << added.error().message();
    // Checked as JSON because an empty list has to appear as [] and not as null.
    EXPECT_EQ(json(*added)["related_server_ids"], json::array());
    EXPECT_EQ(added->sort_order, 0);

    ASSERT_TRUE(db_set_service_related_servers(state(), added->id.value(), {other}));
    auto listed = db_get_services(state(), host);
    ASSERT_TRUE(listed);
    // Starts from what the add returned and changes only the links, so every other serialised
    // field must come back the same from the listing.
    Service expected = *added;
    expected.related_server_ids = {other};
    EXPECT_EQ(json(listed->at(0)), json(expected));
}

TEST_F(ServiceTest, NoRelatedServersReadAsEmptyListsNotNull) {
    const std::int64_t host = server("host");
    service(host, "alone");
    const json full = json(*db_get_all_services(state()));
    // A service without links must still be listed. SQL's group_concat gives NULL when there is
    // nothing to join, and that has to turn into empty lists, not into a missing row.
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0]["related_server_ids"], json::array());
    EXPECT_EQ(full[0]["related_server_names"], json::array());
    EXPECT_EQ(json(*db_get_services(state(), host))[0]["related_server_ids"], json::array());
}

TEST_F(ServiceTest, ReplacingRelatedServers) {
    const std::int64_t host = server("host");
    const std::int64_t five = server("five");
    const std::int64_t nine = server("nine");
    const std::int64_t svc = service(host, "svc");

    // A repeated id is accepted and stored once: five, five, nine becomes two links.
    ASSERT_TRUE(db_set_service_related_servers(state(), svc, {five, five, nine}));
    EXPECT_EQ(related(svc, host), (std::vector<std::int64_t>{five, nine}));
    EXPECT_EQ(sql_value("SELECT count(*) FROM service_related_servers"), "2");

    // One id that names no server: the whole replacement is undone.
    auto r = db_set_service_related_servers(state(), svc, {nine, 999});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "FOREIGN KEY constraint failed");
    EXPECT_EQ(related(svc, host), (std::vector<std::int64_t>{five, nine}));

    auto no_service = db_set_service_related_servers(state(), 999, {five});
    ASSERT_FALSE(no_service);
    EXPECT_EQ(no_service.error().message(), "FOREIGN KEY constraint failed");

    // An empty list is a valid replacement and removes the links.
    ASSERT_TRUE(db_set_service_related_servers(state(), svc, {}));
    EXPECT_EQ(related(svc, host), std::vector<std::int64_t>{});
}

// Names are given one per related server, in the order of the ids, whatever characters they hold.
TEST_F(ServiceTest, RelatedNamesStayAlignedWithTheIds) {
    const std::int64_t host = server("host");
    // A name holding separator-like characters would break into two if names were joined and split
    // on them, shifting the names after it.
    const std::int64_t odd = server("web||01");
    const std::int64_t plain = server("db");
    // An empty name still needs its own place in the list, or the names would be fewer than the
    // ids.
    const std::int64_t empty = server("");
    const std::int64_t svc = service(host, "svc");
    ASSERT_TRUE(db_set_service_related_servers(state(), svc, {odd, plain, empty}));

    auto all = db_get_all_services(state());
    ASSERT_TRUE(all) << all.error().message();
    const ServiceFull& s = all->at(0);
    ASSERT_EQ(s.related_server_ids.size(), 3u);
    ASSERT_EQ(s.related_server_names.size(), 3u);
    // Looks names up by id because the test fixes only the pairing, not the order in which the ids
    // come.
    const std::map<std::int64_t, std::string> names = {
        {odd, "web||01"}, {plain, "db"}, {empty, ""}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s.related_server_names[i], names.at(s.related_server_ids[i]));
    }
    EXPECT_EQ(s.server_name, "host");
}

TEST_F(ServiceTest, ListsAreFilteredAndOrdered) {
    const std::int64_t b = server("b-host");
    const std::int64_t a = server("a-host");
    // Created in the reverse of the expected order, for servers as well as services, so listing by
    // id would fail. Services sort by server name first, then by their own name.
    service(b, "zeta");
    service(b, "Alpha");
    service(a, "mid");

    std::vector<std::string> of_b;
    for (const Service& s : must(db_get_services(state(), b))) of_b.push_back(s.name);
    EXPECT_EQ(of_b, (std::vector<std::string>{"Alpha", "zeta"}));

    std::vector<std::string> all;
    for (const ServiceFull& s : must(db_get_all_services(state())))
        all.push_back(s.server_name + "/" + s.name);
    EXPECT_EQ(all, (std::vector<std::string>{"a-host/mid", "b-host/Alpha", "b-host/zeta"}));
}

TEST_F(ServiceTest, UpdateRewritesAllButTheServer) {
    const std::int64_t host = server("host");
    const std::int64_t elsewhere = server("elsewhere");
    Service in = input(host, "svc");
    in.url = "u";
    in.host = "h";
    in.port = 1;
    in.username = "n";
    in.notes = "x";
    const std::int64_t id = db_add_service(state(), in)->id.value();

    // Names a different server on purpose. The update succeeds but leaves server_id alone, which
    // is why the row is still found under host afterwards.
    Service change = input(elsewhere, "renamed");
    change.service_type = "db";
    auto missing = db_update_service(state(), change);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "missing id");

    change.id = id;
    ASSERT_TRUE(db_update_service(state(), change));
    const json row = json(db_get_services(state(), host)->at(0));
    EXPECT_EQ(row["name"], "renamed");
    EXPECT_EQ(row["service_type"], "db");
    // As with servers, an optional field left out of the update is cleared, not kept.
    for (const char* cleared : {"url", "host", "port", "username", "notes"})
        EXPECT_TRUE(row[cleared].is_null()) << cleared;

    ASSERT_TRUE(db_delete_service(state(), id));
    EXPECT_EQ(db_get_services(state(), host)->size(), 0u);
}

TEST(RelatedIds, SplitsGroupConcatText) {
    struct Case {
        std::optional<std::string> text;
        std::vector<std::int64_t> ids;
    };
    // Only pieces that are whole integers count, and the others are dropped without an error:
    // empty pieces, 4a, a 4 with a leading space, +-4 and a lone minus. A single plus sign is
    // accepted. 9223372036854775807 is the largest 64-bit value; one more is dropped, not wrapped
    // or capped.
    const Case cases[] = {
        {std::nullopt, {}},
        {"3,7", {3, 7}},
        {"+5,-5", {5, -5}},
        {"1,,2,", {1, 2}},
        {"x,4,4a, 4,+-4,-", {4}},
        {"9223372036854775807,9223372036854775808", {9223372036854775807}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split_related_ids(c.text), c.ids) << c.text.value_or("NULL");
}

}  // namespace
}  // namespace tc::test
