// The machinery behind one description per record. A record's field list
// (catalogue/record_fields.h) gives each field one line: its key in JSON, the member that holds it,
// and what it takes part in (the listing's SELECT, the written columns, what the page sends and the
// rule that checks it). The record's JSON form, its decoding from command arguments, its column
// lists, its binding and its row reading are all made here from that one list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "catalogue/sqlite.h"
#include "common/args.h"
#include "common/json.h"

namespace tc::fields {

namespace detail {
template <class M>
struct rule_arg {
    using type = const M&;
};
template <>
struct rule_arg<std::string> {
    using type = std::string_view;
};
template <>
struct rule_arg<std::uint16_t> {
    using type = std::uint16_t;
};
template <class T>
struct rule_arg<std::optional<T>> : rule_arg<T> {};
}  // namespace detail

// A check of a value the page sends, beyond its JSON type: the rule it breaks, or nothing.
template <class M>
using Rule = std::optional<std::string_view> (*)(typename detail::rule_arg<M>::type);

enum class Sent {
    no,
    as_typed,    // required unless its type is optional
    present,     // required, and a null counts as left out
    or_default,  // absent or null keeps the member's default
};

enum class Written {
    no,
    always,
    on_insert,  // fixed once the row exists
};

template <class M>
concept decodable = requires(const json& v) {
    ArgDecoder<M>::decode(v);
};

template <class M>
concept bindable = requires(Stmt& s, const M& v) {
    s.bind(1, v);
};

template <class R, class M>
struct Field {
    std::string_view key;
    M R::*member;
    std::string_view select = {};  // its expression in the listing; empty when derived elsewhere
    std::string_view column = {};
    Written written = Written::no;
    Sent sent = Sent::no;
    std::string_view sent_key = {};  // where the page sends it under another name than `key`
    Rule<M> rule = nullptr;
    // A stored value the page could not read and did not replace stays as stored while this
    // flag of the record is set.
    bool R::*kept_while = nullptr;
    // The page's value is not read while this holds of the fields read before it.
    bool (*unread_when)(const R&) = nullptr;

    constexpr Field listed(std::string_view expression) const {
        Field f = *this;
        f.select = expression;
        return f;
    }
    constexpr Field stored(std::string_view name, Written when = Written::always) const {
        Field f = *this;
        f.column = name;
        f.written = when;
        return f;
    }
    constexpr Field from_page(Rule<M> check = nullptr) const {
        return sent_so(Sent::as_typed, check);
    }
    constexpr Field from_page_present(Rule<M> check = nullptr) const {
        return sent_so(Sent::present, check);
    }
    constexpr Field from_page_or_default(Rule<M> check = nullptr) const {
        return sent_so(Sent::or_default, check);
    }
    constexpr Field sent_so(Sent how, Rule<M> check) const {
        Field f = *this;
        f.sent = how;
        f.rule = check;
        return f;
    }
    constexpr Field unread_while(bool (*condition)(const R&)) const {
        Field f = *this;
        f.unread_when = condition;
        return f;
    }
    constexpr Field sent_as(std::string_view name) const {
        Field f = *this;
        f.sent_key = name;
        return f;
    }
    constexpr Field kept_unless_replaced(bool R::*flag) const {
        Field f = *this;
        f.kept_while = flag;
        return f;
    }

    std::string_view wire_key() const { return sent_key.empty() ? key : sent_key; }
    bool written_on(Written statement) const {
        return written == Written::always || (written != Written::no && written == statement);
    }
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member) {
    return {key, member};
}

template <class Fields, class Each>
void each(const Fields& list, Each&& f) {
    std::apply([&](const auto&... field) { (f(field), ...); }, list);
}

// The record as the page reads it: every field, in the list's order.
template <class R, class Fields>
json to_json(const R& record, const Fields& list) {
    json j = json::object();
    each(list, [&](const auto& f) {
        const auto& value = record.*(f.member);
        if constexpr (is_optional_arg<std::remove_cvref_t<decltype(value)>>) {
            j[std::string(f.key)] = value ? json(*value) : json(nullptr);
        } else {
            j[std::string(f.key)] = value;
        }
    });
    return j;
}

namespace detail {
// The rule a value the page sent breaks, if its field has one; an absent optional breaks none.
template <class M, class F>
std::optional<std::string_view> broken_rule(const F& field, const M& value) {
    if (!field.rule) return std::nullopt;
    if constexpr (is_optional_arg<M>) {
        return value ? field.rule(*value) : std::nullopt;
    } else {
        return field.rule(value);
    }
}
}  // namespace detail

// The record as the page sends it: the keys it sends are read in the list's order and checked
// with the argument decoders and each field's rule; the first refusal names its key. Unknown keys
// are ignored. `what` names the record for a value that is not an object.
template <class R, class Fields>
Result<R> decode(const json& v, const Fields& list, std::string_view what) {
    if (!v.is_object()) return fail("an object with the keys of " + std::string(what));
    R out{};
    std::optional<std::string> refusal;
    each(list, [&](const auto& f) {
        using M = std::remove_cvref_t<decltype(out.*(f.member))>;
        if constexpr (decodable<M>) {
            if (refusal || f.sent == Sent::no) return;
            if (f.unread_when && f.unread_when(out)) return;
            const std::string key(f.wire_key());
            auto it = v.find(key);
            if (it == v.end() || (f.sent == Sent::present && it->is_null())) {
                if (f.sent != Sent::or_default && !is_optional_arg<M>)
                    refusal = "an object with the key \"" + key + "\"";
                return;
            }
            const auto broken = [&](const auto& value) {
                auto rule = detail::broken_rule(f, value);
                if (rule) refusal = "an object whose \"" + key + "\" is " + std::string(*rule);
                return rule.has_value();
            };
            if (f.sent == Sent::or_default) {
                auto r = ArgDecoder<std::optional<M>>::decode(*it);
                if (!r) {
                    refusal = "an object whose \"" + key + "\" is " + r.error().message();
                } else if (*r && !broken(**r)) {
                    out.*(f.member) = std::move(**r);
                }
                return;
            }
            auto r = ArgDecoder<M>::decode(*it);
            if (!r) {
                refusal = "an object whose \"" + key + "\" is " + r.error().message();
                return;
            }
            if (!broken(*r)) out.*(f.member) = std::move(*r);
        }
    });
    if (refusal) return fail(*refusal);
    return out;
}

// The listed expressions, comma-separated, for a SELECT.
template <class Fields>
std::string select_list(const Fields& list) {
    std::string out;
    each(list, [&](const auto& f) {
        if (f.select.empty()) return;
        if (!out.empty()) out += ", ";
        out += f.select;
    });
    return out;
}

// How many columns select_list gives: the listing's own columns come after them.
template <class Fields>
int selected_count(const Fields& list) {
    int n = 0;
    each(list, [&](const auto& f) { n += f.select.empty() ? 0 : 1; });
    return n;
}

namespace detail {
inline void read(Row& r, int col, std::int64_t& v) {
    v = r.int64(col);
}
inline void read(Row& r, int col, std::int32_t& v) {
    v = r.int32(col);
}
inline void read(Row& r, int col, std::uint16_t& v) {
    v = r.uint16(col);
}
inline void read(Row& r, int col, bool& v) {
    v = r.flag(col);
}
inline void read(Row& r, int col, std::string& v) {
    v = r.text(col);
}
inline void read(Row& r, int col, std::optional<std::string>& v) {
    v = r.opt_text(col);
}
inline void read(Row& r, int col, std::optional<std::int64_t>& v) {
    v = r.opt_int64(col);
}
inline void read(Row& r, int col, std::optional<std::uint16_t>& v) {
    v = r.opt_uint16(col);
}
}  // namespace detail

// A record from a row of a SELECT that began with select_list(list).
template <class R, class Fields>
R read_row(Row& row, const Fields& list) {
    R out{};
    int col = 0;
    each(list, [&](const auto& f) {
        if constexpr (requires { detail::read(row, col, out.*(f.member)); }) {
            if (!f.select.empty()) detail::read(row, col++, out.*(f.member));
        }
    });
    return out;
}

// "INSERT INTO table (a, b) VALUES (?1, ?2)", bound by bind_insert.
template <class Fields>
std::string insert_sql(std::string_view table, const Fields& list) {
    std::string columns, values;
    int n = 0;
    each(list, [&](const auto& f) {
        if (!f.written_on(Written::on_insert)) return;
        if (n) {
            columns += ", ";
            values += ", ";
        }
        columns += f.column;
        values += "?" + std::to_string(++n);
    });
    return "INSERT INTO " + std::string(table) + " (" + columns + ") VALUES (" + values + ")";
}

template <class R, class Fields>
Stmt& bind_insert(Stmt& stmt, const R& record, const Fields& list) {
    int n = 0;
    each(list, [&](const auto& f) {
        if constexpr (bindable<std::remove_cvref_t<decltype(record.*(f.member))>>) {
            if (f.written_on(Written::on_insert)) stmt.bind(++n, record.*(f.member));
        }
    });
    return stmt;
}

// "UPDATE table SET a=?1, b=CASE WHEN ?4 THEN b ELSE ?2 END WHERE id=?3": the written columns,
// then the row's id, then one flag per column kept while unreadable. Bound by bind_update.
template <class Fields>
std::string update_sql(std::string_view table, const Fields& list) {
    std::string sets;
    int n = 0;
    each(list, [&](const auto& f) { n += f.written_on(Written::always) ? 1 : 0; });
    const int id_param = n + 1;
    int column = 0, kept = id_param;
    each(list, [&](const auto& f) {
        if (!f.written_on(Written::always)) return;
        if (column) sets += ", ";
        const std::string value = "?" + std::to_string(++column);
        sets += std::string(f.column) + "=";
        if (f.kept_while) {
            sets += "CASE WHEN ?" + std::to_string(++kept) + " THEN " + std::string(f.column) +
                    " ELSE " + value + " END";
        } else {
            sets += value;
        }
    });
    return "UPDATE " + std::string(table) + " SET " + sets + " WHERE id=?" +
           std::to_string(id_param);
}

template <class R, class Fields>
Stmt& bind_update(Stmt& stmt, const R& record, std::int64_t id, const Fields& list) {
    int n = 0;
    each(list, [&](const auto& f) {
        if constexpr (bindable<std::remove_cvref_t<decltype(record.*(f.member))>>) {
            if (f.written_on(Written::always)) stmt.bind(++n, record.*(f.member));
        }
    });
    stmt.bind(++n, id);
    each(list, [&](const auto& f) {
        if constexpr (is_optional_arg<std::remove_cvref_t<decltype(record.*(f.member))>>) {
            if (f.written_on(Written::always) && f.kept_while) {
                stmt.bind(++n, record.*(f.kept_while) && !(record.*(f.member)));
            }
        }
    });
    return stmt;
}

// Adds the record as a new row of `table`; the answer is the row's id.
template <class R, class Fields>
Result<std::int64_t> insert_row(Db& db, std::string_view table, const R& record,
                                const Fields& list) {
    auto stmt = db.prepare(insert_sql(table, list));
    if (!stmt) return std::move(stmt).error();
    if (auto st = bind_insert(*stmt, record, list).run(); !st) return std::move(st).error();
    return db.last_insert_rowid();
}

// Rewrites the row `id` of `table` from the record.
template <class R, class Fields>
Status update_row(Db& db, std::string_view table, const R& record, std::int64_t id,
                  const Fields& list) {
    auto stmt = db.prepare(update_sql(table, list));
    if (!stmt) return std::move(stmt).error();
    return bind_update(*stmt, record, id, list).run();
}

}  // namespace tc::fields
