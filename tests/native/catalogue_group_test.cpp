// The group commands on a real catalogue.
#include <map>
#include "catalogue/group_commands.h"
#include "catalogue/server_commands.h"

#include "catalogue_fixture.h"

namespace tc::test {
namespace {

// Adds, renames, moves, deletes and lists groups in a catalogue that start-up has already seeded
// with the group "Local" and the server localhost. Tests act through the group commands and mostly
// check the result with SQL on the groups table, so what was stored is seen apart from what a
// command returned. The seeded rows show up in lists and counts unless a test deletes them first.
// The fixture's helpers throw on failure, because they return values and cannot use ASSERT.
class GroupTest : public CatalogueTest {
  protected:
    std::int64_t add(const std::string& name, std::optional<std::int64_t> parent = std::nullopt) {
        auto g = db_add_group(state(), name, parent);
        if (!g) throw std::runtime_error(g.error().message());
        return g->id;
    }
    // Gives "" for a group at the top, since its parent_id is NULL, and throws when the id has no
    // row.
    std::string parent_of(std::int64_t id) {
        return sql_value("SELECT parent_id FROM groups WHERE id=" + std::to_string(id));
    }
};

TEST_F(GroupTest, ListIsInBinaryNameOrder) {
    for (const char* name : {"beta", "가나", "alpha", "Zulu", "Alpha"}) add(name);
    auto groups = db_get_groups(state());
    ASSERT_TRUE(groups) << groups.error().message();
    std::vector<std::string> names;
    for (const Group& g : *groups) names.push_back(g.name);
    // Names compare byte by byte: capitals come before small letters, and the UTF-8 bytes of
    // Hangul come after all ASCII. "Local" is the seeded group.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Local", "Zulu", "alpha", "beta", "가나"}));
}

TEST_F(GroupTest, AddGivesBackTheGroupAsSent) {
    const std::int64_t top = add("top");
    // The spaces around the name must survive both in the returned group and in the stored row:
    // nothing trims it.
    auto child = db_add_group(state(), "  child ", top);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->name, "  child ");
    EXPECT_EQ(child->sort_order, 0);
    EXPECT_EQ(child->parent_id, top);
    EXPECT_EQ(sql_value("SELECT name FROM groups WHERE id=" + std::to_string(child->id)),
              "  child ");
}

TEST_F(GroupTest, NamesAreUniqueAcrossTheWholeTree) {
    const std::int64_t a = add("A");
    const std::int64_t b = add("B");
    add("Prod", a);

    // The first "Prod" is under A and this one would go under B, so a different parent does not
    // make a name free.
    auto dup = db_add_group(state(), "Prod", b);
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().message(), "같은 이름의 그룹이 이미 있습니다: \"Prod\"");

    auto renamed = db_update_group(state(), b, "Prod");
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().message(), "같은 이름의 그룹이 이미 있습니다: \"Prod\"");
    EXPECT_TRUE(db_update_group(state(), b, "B")) << "its own name is not taken by another";
    // Neither refused command left a trace: B kept its name and there is one "Prod".
    EXPECT_EQ(
        sql_value("SELECT group_concat(name, ',') FROM (SELECT name FROM groups ORDER BY name)"),
        "A,B,Local,Prod");
}

TEST_F(GroupTest, AddUnderAMissingParentIsRefused) {
    auto r = db_add_group(state(), "orphan", 999);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "FOREIGN KEY constraint failed");
}

// The tree: A > B > C, and D on its own.
TEST_F(GroupTest, MoveRule) {
    struct Case {
        const char* what;
        char group;
        std::optional<char> new_parent;  // '?' names no group
        const char* error;               // nullptr: the move succeeds
    };
    const Case cases[] = {
        {"to itself", 'A', 'A', "자기 자신을 상위 그룹으로 지정할 수 없습니다."},
        {"under its child", 'A', 'B', "하위 그룹으로 이동할 수 없습니다."},
        {"under its grandchild", 'A', 'C', "하위 그룹으로 이동할 수 없습니다."},
        {"under its grandparent", 'C', 'A', nullptr},
        {"under an unrelated group", 'B', 'D', nullptr},
        {"under its own parent again", 'B', 'A', nullptr},
        {"to the top", 'C', std::nullopt, nullptr},
        {"under a missing group", 'D', '?', "FOREIGN KEY constraint failed"},
    };
    for (const Case& c : cases) {
        // Names are unique in the whole catalogue, so the groups of the previous case must go
        // before A to D can be added again.
        sql("DELETE FROM groups");
        std::map<char, std::int64_t> id;
        id['A'] = add("A");
        id['B'] = add("B", id['A']);
        id['C'] = add("C", id['B']);
        id['D'] = add("D");
        id['?'] = 999;
        // A refused move must leave this as it was. For A under C, the parent is "" before and
        // after.
        const std::string parent_before = parent_of(id[c.group]);

        std::optional<std::int64_t> target;
        if (c.new_parent) target = id[*c.new_parent];
        auto r = db_move_group(state(), id[c.group], target);
        if (c.error) {
            ASSERT_FALSE(r) << c.what;
            EXPECT_EQ(r.error().message(), c.error) << c.what;
            EXPECT_EQ(parent_of(id[c.group]), parent_before) << c.what;
        } else {
            ASSERT_TRUE(r) << c.what << ": " << r.error().message();
            EXPECT_EQ(parent_of(id[c.group]), target ? std::to_string(*target) : "") << c.what;
        }
    }
}

// A loop of parents can only come from a file edited by hand; moving into it must still answer.
TEST_F(GroupTest, MoveIntoALoopOfParentsEnds) {
    const std::int64_t a = add("A");
    const std::int64_t b = add("B", a);
    const std::int64_t c = add("C");
    // Written with SQL because db_move_group refuses to put A under its own child B. Going up from
    // A now gives A, B, A and so on, meeting neither C nor a group without a parent, so a search
    // for C among the ancestors needs another way to stop.
    sql(("UPDATE groups SET parent_id=" + std::to_string(b) + " WHERE id=" + std::to_string(a)).c_str());
    ASSERT_TRUE(db_move_group(state(), c, a));
    EXPECT_EQ(parent_of(c), std::to_string(a));
}

TEST_F(GroupTest, DeleteLeavesSubgroupsAndServersInPlace) {
    const std::int64_t a = add("A");
    const std::int64_t b = add("B", a);
    const std::int64_t c = add("C", b);
    Server in;
    in.name = "in-a";
    in.host = "h";
    in.user = "u";
    in.auth_type = "key";
    in.group_id = a;
    ASSERT_TRUE(db_add_server(state(), in));

    // Only direct members are released: B moves to the top, C stays under B, and the server loses
    // its group. The list then holds two servers, this one and the seeded localhost.
    ASSERT_TRUE(db_delete_group(state(), a));
    EXPECT_EQ(parent_of(b), "");
    EXPECT_EQ(parent_of(c), std::to_string(b));

    auto servers = db_get_servers(state());
    ASSERT_TRUE(servers);
    ASSERT_EQ(servers->size(), 2u);
    EXPECT_EQ(servers->front().name, "in-a") << "ungrouped servers come first";
    EXPECT_EQ(servers->front().group_id, std::nullopt);
    EXPECT_EQ(servers->front().group_name, std::nullopt);
}

TEST_F(GroupTest, IdsThatMatchNothingChangeNothingAndSucceed) {
    // ifnull is needed because joining text with NULL gives NULL, and group_concat would then skip
    // every group at the top.
    const std::string before =
        sql_value("SELECT group_concat(id || name || ifnull(parent_id, '')) FROM groups");
    EXPECT_TRUE(db_update_group(state(), 999, "x"));
    EXPECT_TRUE(db_delete_group(state(), 999));
    EXPECT_EQ(sql_value("SELECT group_concat(id || name || ifnull(parent_id, '')) FROM groups"),
              before);
}

}  // namespace
}  // namespace tc::test
