#include "catalogue/sqlite.h"

#include <limits>
#include <utility>

#include "catalogue/texts.h"

namespace tc {

std::string sqlite_error_text(sqlite3* db) {
    // A change refused because the catalogue could only be opened read-only: said in the user's
    // terms rather than SQLite's ("attempt to write a readonly database").
    if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_READONLY) return texts::catalogue_read_only;
    return sqlite3_errmsg(db);
}

Db::Db(Db&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}

Db& Db::operator=(Db&& o) noexcept {
    if (this != &o) {
        sqlite3_close_v2(handle_);
        handle_ = std::exchange(o.handle_, nullptr);
    }
    return *this;
}

// close_v2 defers the close until the last statement is finalised, so the order in which owners
// go away never leaks the connection.
Db::~Db() {
    sqlite3_close_v2(handle_);
}

Status Db::exec(const char* sql) {
    if (sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return fail(sqlite_error_text(handle_));
    }
    return {};
}

Result<Stmt> Db::prepare(std::string_view sql) {
    sqlite3_stmt* s = nullptr;
    const int rc =
        sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &s, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(s);
        return fail(sqlite_error_text(handle_));
    }
    return Stmt(s);
}

Stmt::Stmt(Stmt&& o) noexcept
    : stmt_(std::exchange(o.stmt_, nullptr)), bind_problem_(std::move(o.bind_problem_)) {}

Stmt& Stmt::operator=(Stmt&& o) noexcept {
    if (this != &o) {
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(o.stmt_, nullptr);
        bind_problem_ = std::move(o.bind_problem_);
    }
    return *this;
}

Stmt::~Stmt() {
    sqlite3_finalize(stmt_);
}

Stmt& Stmt::bind_result(int rc) {
    if (rc != SQLITE_OK && !bind_problem_)
        bind_problem_ = sqlite_error_text(sqlite3_db_handle(stmt_));
    return *this;
}

Stmt& Stmt::bind(int index, std::int64_t v) {
    return bind_result(sqlite3_bind_int64(stmt_, index, v));
}

Stmt& Stmt::bind(int index, std::string_view v) {
    // The length is passed, so text holding NUL characters is stored whole.
    return bind_result(
        sqlite3_bind_text64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Stmt& Stmt::bind_null(int index) {
    return bind_result(sqlite3_bind_null(stmt_, index));
}

Result<bool> Stmt::step() {
    if (bind_problem_) return fail(*bind_problem_);
    switch (sqlite3_step(stmt_)) {
        case SQLITE_ROW:
            return true;
        case SQLITE_DONE:
            return false;
        default:
            return fail(sqlite_error_text(sqlite3_db_handle(stmt_)));
    }
}

Status Stmt::run() {
    for (;;) {
        auto r = step();
        if (!r) return std::move(r).error();
        if (!*r) return {};
    }
}

namespace {

const char* type_name(int type) {
    switch (type) {
        case SQLITE_FLOAT:
            return "a real number";
        case SQLITE_TEXT:
            return "text";
        case SQLITE_BLOB:
            return "a blob";
        default:
            return "NULL";
    }
}

}  // namespace

void Row::note(std::string text) {
    if (!problem_) problem_ = std::move(text);
}

bool Row::is_null(int col) const {
    return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}

std::optional<std::int64_t> Row::opt_int64(int col) {
    const int type = sqlite3_column_type(stmt_, col);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type != SQLITE_INTEGER) {
        note(texts::column_wrong_type(sqlite3_column_name(stmt_, col), type_name(type)));
        return std::nullopt;
    }
    return sqlite3_column_int64(stmt_, col);
}

std::int64_t Row::int64(int col) {
    if (is_null(col)) {
        note(texts::column_null(sqlite3_column_name(stmt_, col)));
        return 0;
    }
    return opt_int64(col).value_or(0);
}

namespace {

template <class I>
bool fits(std::int64_t v) {
    return v >= std::numeric_limits<I>::min() && v <= std::numeric_limits<I>::max();
}

}  // namespace

std::int32_t Row::int32(int col) {
    const std::int64_t v = int64(col);
    if (fits<std::int32_t>(v)) return static_cast<std::int32_t>(v);
    note(texts::column_out_of_range(sqlite3_column_name(stmt_, col), v));
    return 0;
}

std::uint16_t Row::uint16(int col) {
    const std::int64_t v = int64(col);
    if (fits<std::uint16_t>(v)) return static_cast<std::uint16_t>(v);
    note(texts::column_out_of_range(sqlite3_column_name(stmt_, col), v));
    return 0;
}

std::optional<std::uint16_t> Row::opt_uint16(int col) {
    if (is_null(col)) return std::nullopt;
    return uint16(col);
}

bool Row::flag(int col) const {
    return sqlite3_column_type(stmt_, col) == SQLITE_INTEGER &&
           sqlite3_column_int64(stmt_, col) != 0;
}

std::optional<std::string> Row::opt_text(int col) const {
    // The type must be asked before the text, which converts the value in place.
    if (is_null(col)) return std::nullopt;
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::string Row::text(int col) {
    auto t = opt_text(col);
    if (!t) note(texts::column_null(sqlite3_column_name(stmt_, col)));
    return t.value_or(std::string());
}

Status Row::status() const {
    if (problem_) return fail(*problem_);
    return {};
}

Result<Db> open_catalogue(const std::filesystem::path& file, CatalogueMode mode) {
    sqlite3* raw = nullptr;
    const int flags =
        (mode == CatalogueMode::read_write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                           : SQLITE_OPEN_READONLY) |
        SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    // Even a failed open hands back a handle (holding the error text) that must be closed.
    Db db(raw);
    if (rc != SQLITE_OK) return fail(raw ? sqlite_error_text(raw) : sqlite3_errstr(rc));

    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 5000);
    // The ON DELETE actions of the schema do the clean-up when groups and servers are deleted;
    // Debian builds SQLite with enforcement off by default.
    int fk_on = 0;
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_FKEY, -1, &fk_on);
    if (!fk_on) {
        if (auto st = db.exec("PRAGMA foreign_keys=ON"); !st) return std::move(st).error();
    }
    // Deleted and rewritten rows are wiped rather than left in free space, so a password of an
    // older, unprotected file leaves the file once its row is written (Debian's default; not
    // every build's).
    if (auto st = db.exec("PRAGMA secure_delete=ON"); !st) return std::move(st).error();
    return db;
}

Result<Transaction> Transaction::begin(Db& db) {
    if (auto st = db.exec("BEGIN DEFERRED"); !st) return std::move(st).error();
    return Transaction(db);
}

Transaction::Transaction(Transaction&& o) noexcept : db_(std::exchange(o.db_, nullptr)) {}

Transaction::~Transaction() {
    // A failed rollback leaves nothing to do: SQLite has already rolled back in that case.
    if (db_) sqlite3_exec(db_->get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

Status Transaction::commit() {
    auto st = db_->exec("COMMIT");
    if (st) db_ = nullptr;
    return st;
}

}  // namespace tc
