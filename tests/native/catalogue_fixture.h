// A real catalogue in a temporary folder, for the catalogue's tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/db_state.h"
#include "catalogue/schema.h"
#include "catalogue/sqlite.h"
#include "native/temp_dir.h"

namespace tc::test {

// Keeps every test away from the developer's own keyring: with no session bus, the key goes to a
// key file in the test's folder.
inline void without_session_bus() {
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

inline Db open_or_die(const std::filesystem::path& file) {
    auto db = open_catalogue(file);
    if (!db) throw std::runtime_error("open failed: " + db.error().message());
    return std::move(*db);
}

// The value of a result that must have succeeded (a range-for over `*result()` would read a
// destroyed temporary).
template <class T>
T must(Result<T> r) {
    if (!r) throw std::runtime_error(r.error().message());
    return std::move(r).value();
}

// One SELECT's single value as text ("" for NULL), for checking what the file holds.
inline std::string scalar(Db& db, const std::string& sql) {
    auto stmt = db.prepare(sql);
    if (!stmt) throw std::runtime_error(stmt.error().message() + " in " + sql);
    auto has_row = stmt->step();
    if (!has_row || !*has_row) throw std::runtime_error("no row for " + sql);
    return stmt->row().opt_text(0).value_or("");
}

inline void exec_or_die(Db& db, const char* sql) {
    if (auto st = db.exec(sql); !st) throw std::runtime_error(st.error().message() + " in " + sql);
}

// A started catalogue ("servers.db" after init_db) with its DbState, as the program has it once
// start-up is done.
class CatalogueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        without_session_bus();
        start();
    }

    // A new connection and state on the same folder, as at the next start of the program.
    void start() {
        state_.reset();
        Db db = open_or_die(file());
        auto st = init_db(db);
        ASSERT_TRUE(st) << st.error().message();
        state_ = std::make_unique<DbState>(std::move(db), dir_.path());
    }

    std::filesystem::path file() const { return dir_.path() / "servers.db"; }
    DbState& state() { return *state_; }

    std::string sql_value(const std::string& sql) {
        return state_->with([&](Db& db) { return scalar(db, sql); });
    }
    void sql(const char* statement) {
        state_->with([&](Db& db) { exec_or_die(db, statement); });
    }

    TempDir dir_;
    std::unique_ptr<DbState> state_;
};

}  // namespace tc::test
