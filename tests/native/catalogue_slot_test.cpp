// A catalogue file that cannot serve does not stop the program: it is left exactly as found, the
// page is told, and a new catalogue starts once the file is moved aside.
#include <fstream>
#include <random>

#include "catalogue/group_commands.h"
#include "catalogue/texts.h"
#include "catalogue_fixture.h"
#include "host/catalogue_slot.h"

namespace tc::test {
namespace {

// Prepares catalogue files that are unusable or good and opens them through CatalogueSlot, which
// reports their health and passes an opened DbState to the callback given at construction. For a
// broken file open() still succeeds, but the callback is not called until start_fresh() has moved
// the file aside and made a new one. The generator has a fixed seed, so the random file is the
// same on each run. The read-only test goes round the slot and uses open_catalogue directly.
std::string random_bytes(std::size_t n) {
    std::mt19937 gen(20);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before
// anything opens the file. Binary mode keeps the bytes exact for the later comparison.
void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// A real catalogue whose second page is overwritten: SQLite opens it, its check does not pass.
std::string catalogue_with_damaged_page(const std::filesystem::path& dir) {
    const auto file = dir / "whole.db";
    {
        Db db = open_or_die(file);
        if (auto st = init_db(db); !st) throw std::runtime_error(st.error().message());
        // Leaving write-ahead mode copies the log into the main file, so the bytes read below hold
        // the whole catalogue. The inner scope then closes the connection before they are read.
        exec_or_die(db, "PRAGMA journal_mode=DELETE");
    }
    std::string bytes = file_bytes(file);
    // With 4096-byte pages the second page starts at offset 4096. Skipping 8 bytes and stopping at
    // 200 overwrites 192 bytes, 4104 to 4295, while the first page with the file header stays
    // intact. The size check keeps a shorter file within bounds.
    for (std::size_t i = 4096 + 8; i < 4096 + 200 && i < bytes.size(); ++i) bytes[i] = '\xA5';
    std::filesystem::remove(file);
    return bytes;
}

std::vector<std::filesystem::path> broken_copies(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().filename().string().starts_with("servers.db.broken-"))
            found.push_back(e.path());
    }
    return found;
}

TEST(CatalogueSlot, ADamagedFileIsLeftAsFoundAndANewCatalogueStartsBesideIt) {
    without_session_bus();
    TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"random bytes", random_bytes(8192)},
        {"a page overwritten", catalogue_with_damaged_page(dir.path())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own directory, so the moved copies of one are not counted for the
        // other.
        const auto data = dir.path() / c.what;
        std::filesystem::create_directories(data);
        const auto file = data / "servers.db";
        write_file(file, c.bytes);

        // Only the callback sets this, so null after open() means that no catalogue was handed
        // over.
        DbState* opened = nullptr;
        CatalogueSlot slot(data, [&](DbState& db) { opened = &db; });
        // A broken catalogue is a state to report, not a failed call, so the result is true and
        // the health tells the difference.
        ASSERT_TRUE(slot.open());
        EXPECT_EQ(slot.health(), CatalogueHealth::broken);
        const json condition = slot.condition();
        EXPECT_EQ(condition["status"], "broken");
        EXPECT_EQ(condition["path"], file.string());
        EXPECT_TRUE(
            condition["detail"].get<std::string>().starts_with("cannot open " + file.string()))
            << condition["detail"];
        EXPECT_EQ(opened, nullptr);
        EXPECT_EQ(file_bytes(file), c.bytes) << "nothing was written into the file";
        EXPECT_FALSE(std::filesystem::exists(data / "servers.db-wal"));

        auto fresh = slot.start_fresh();
        ASSERT_TRUE(fresh) << fresh.error().message();
        EXPECT_EQ((*fresh)["status"], "ok");
        const auto copies = broken_copies(data);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ((*fresh)["moved_to"], copies[0].string());
        // The old file is moved whole, so its contents can still be examined or recovered.
        EXPECT_EQ(file_bytes(copies[0]), c.bytes);
        ASSERT_NE(opened, nullptr) << "the new catalogue went to the commands";
        auto groups = db_get_groups(*opened);
        ASSERT_TRUE(groups) << groups.error().message();
        EXPECT_EQ(groups->front().name, "Local") << "a new catalogue, seeded as on a first start";
        EXPECT_FALSE(slot.start_fresh()) << "only a broken catalogue is replaced";
    }
}

TEST(CatalogueSlot, AGoodFileOpensAsUsual) {
    without_session_bus();
    TempDir dir;
    int opened = 0;
    // No servers.db is written beforehand, so open() also has to create the catalogue here.
    CatalogueSlot slot(dir.path(), [&](DbState&) { ++opened; });
    ASSERT_TRUE(slot.open());
    EXPECT_EQ(slot.health(), CatalogueHealth::ok);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(slot.condition()["detail"].is_null());
}

// Every change to a catalogue opened read-only is refused with the user's text, not SQLite's.
TEST(CatalogueSlot, AReadOnlyCatalogueRefusesChangesPlainly) {
    without_session_bus();
    TempDir dir;
    const auto file = dir.path() / "servers.db";
    {
        Db db = open_or_die(file);
        ASSERT_TRUE(init_db(db));
    }
    auto db = open_catalogue(file, CatalogueMode::read_only);
    ASSERT_TRUE(db) << db.error().message();
    DbState state(std::move(*db), dir.path());
    // Reading must still work; only the change that follows is refused.
    auto groups = db_get_groups(state);
    ASSERT_TRUE(groups) << groups.error().message();
    auto added = db_add_group(state, "New", std::nullopt);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().message(), texts::catalogue_read_only);
}

}  // namespace
}  // namespace tc::test
