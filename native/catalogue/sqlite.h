// Owners of the SQLite connection and its prepared statements, and the catalogue's way of opening
// its file. Every failure carries SQLite's own text for the connection ("UNIQUE constraint failed:
// groups.name"), because that text is what the page shows.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tc {

// The connection's text for its most recent failure.
std::string sqlite_error_text(sqlite3* db);

class Stmt;

class Db {
  public:
    explicit Db(sqlite3* handle) : handle_(handle) {}
    Db(Db&& o) noexcept;
    Db& operator=(Db&& o) noexcept;
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    ~Db();

    sqlite3* get() const { return handle_; }

    // Runs one or more statements separated by ";" with nothing bound and no rows wanted; stops at
    // the first failure.
    Status exec(const char* sql);
    Result<Stmt> prepare(std::string_view sql);
    // Prepares `sql`, binds `args` to ?1, ?2, ... and steps it to completion.
    template <class... A>
    Status run(std::string_view sql, const A&... args);
    std::int64_t last_insert_rowid() const { return sqlite3_last_insert_rowid(handle_); }

  private:
    sqlite3* handle_;
};

// The current row of a statement. Readers never fail on the spot: a value of the wrong kind gives
// a neutral value and records the first problem, which `status()` then reports, so a record is
// read field by field and checked once.
class Row {
  public:
    explicit Row(sqlite3_stmt* s) : stmt_(s) {}

    bool is_null(int col) const;
    std::int64_t int64(int col);
    std::int32_t int32(int col);
    std::uint16_t uint16(int col);
    std::optional<std::int64_t> opt_int64(int col);
    std::optional<std::uint16_t> opt_uint16(int col);
    // True only for a stored nonzero integer; anything that is not an integer reads as false.
    bool flag(int col) const;
    std::string text(int col);
    std::optional<std::string> opt_text(int col) const;

    Status status() const;

  private:
    void note(std::string text);

    sqlite3_stmt* stmt_;
    std::optional<std::string> problem_;
};

class Stmt {
  public:
    explicit Stmt(sqlite3_stmt* s) : stmt_(s) {}
    Stmt(Stmt&& o) noexcept;
    Stmt& operator=(Stmt&& o) noexcept;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt();

    // Binding by parameter number (?1 is 1). A bind that SQLite refuses is remembered and reported
    // by the next step, so a statement's parameters are bound in one run and checked once.
    Stmt& bind(int index, std::int64_t v);
    Stmt& bind(int index, std::string_view v);
    Stmt& bind_null(int index);
    template <class T>
    Stmt& bind(int index, const std::optional<T>& v) {
        return v ? bind(index, *v) : bind_null(index);
    }
    // Keeps narrower integers (ports, flags) from choosing the text overload.
    Stmt& bind(int index, std::uint16_t v) { return bind(index, std::int64_t{v}); }
    Stmt& bind(int index, bool v) { return bind(index, std::int64_t{v ? 1 : 0}); }
    Stmt& bind(int index, const std::string& v) { return bind(index, std::string_view(v)); }
    Stmt& bind(int index, const char* v) = delete;
    template <class... A>
    Stmt& bind_all(const A&... args) {
        int index = 0;
        (bind(++index, args), ...);
        return *this;
    }

    // Advances to the next row: true when there is one, false when the statement is done.
    Result<bool> step();
    // Steps to completion, for statements that return no rows.
    Status run();
    Row row() const { return Row(stmt_); }

  private:
    Stmt& bind_result(int rc);

    sqlite3_stmt* stmt_;
    std::optional<std::string> bind_problem_;
};

template <class... A>
Status Db::run(std::string_view sql, const A&... args) {
    auto stmt = prepare(sql);
    if (!stmt) return std::move(stmt).error();
    return stmt->bind_all(args...).run();
}

// Every row of `stmt`, each made into a record by `read(Row&)`; the first row that does not fit
// its record fails the whole reading.
template <class R, class Read>
Result<std::vector<R>> read_all(Stmt& stmt, Read read) {
    std::vector<R> out;
    for (;;) {
        auto more = stmt.step();
        if (!more) return std::move(more).error();
        if (!*more) return out;
        Row row = stmt.row();
        R record = read(row);
        if (auto st = row.status(); !st) return std::move(st).error();
        out.push_back(std::move(record));
    }
}

enum class CatalogueMode { read_write, read_only };

// Opens the catalogue file the way the catalogue needs it: read-write and created when missing
// (or read-only, for a file that cannot be written or must not be), URI names allowed, no
// per-connection mutex (the DbState lock serialises every use), extended result codes, a 5000 ms
// busy timeout, foreign-key enforcement on and deleted content wiped.
Result<Db> open_catalogue(const std::filesystem::path& file,
                          CatalogueMode mode = CatalogueMode::read_write);

// A deferred transaction that rolls back unless committed.
class Transaction {
  public:
    static Result<Transaction> begin(Db& db);
    Transaction(Transaction&& o) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    Status commit();

  private:
    explicit Transaction(Db& db) : db_(&db) {}
    Db* db_;
};

}  // namespace tc
