#include "catalogue/forward_records.h"

#include "catalogue/forward_texts.h"
#include "catalogue/record_rules.h"
#include "catalogue/texts.h"

namespace tc {

namespace {

bool is_address_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == ':';
}

}  // namespace

std::optional<std::string_view> forward_address_rule(std::string_view value) {
    if (value.empty() || value.starts_with('-')) return texts::rule_forward_address;
    for (char c : value) {
        if (!is_address_char(c)) return texts::rule_forward_address;
    }
    return std::nullopt;
}

namespace {

std::optional<std::string_view> kind_rule(std::string_view value) {
    if (value == "local" || value == "remote" || value == "dynamic") return std::nullopt;
    return texts::rule_forward_kind;
}

std::optional<std::string_view> name_rule(std::string_view value) {
    if (value.empty()) return texts::rule_forward_name;
    return std::nullopt;
}

// Reads the keys of one forward object, keeping the first refusal, so that a record is read key
// by key and checked once. A null value counts as absent.
class Keys {
  public:
    explicit Keys(const json& object) : object_(object) {}

    template <class T>
    T get(const char* key) {
        if (refusal_) return T{};
        auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) {
            if constexpr (!is_optional_arg<T>)
                refuse_whole("an object with the key \"" + std::string(key) + "\"");
            return T{};
        }
        auto r = ArgDecoder<T>::decode(*it);
        if (!r) {
            check(key, r.error().message());
            return T{};
        }
        return std::move(*r);
    }

    void check(std::string_view key, std::optional<std::string_view> broken) {
        if (broken && !refusal_)
            refusal_ = "an object whose \"" + std::string(key) + "\" is " + std::string(*broken);
    }
    void refuse_whole(std::string why) {
        if (!refusal_) refusal_ = std::move(why);
    }

    template <class R>
    Result<R> finish(R record) {
        if (refusal_) return fail(*refusal_);
        return record;
    }

  private:
    const json& object_;
    std::optional<std::string> refusal_;
};

Forward read_forward(Row& r) {
    return Forward{r.int64(0),  r.int64(1),    r.text(2),       r.text(3), r.text(4),
                   r.uint16(5), r.opt_text(6), r.opt_uint16(7), r.flag(8), r.int32(9)};
}

constexpr char select_forwards[] =
    "SELECT f.id, f.server_id, f.name, f.kind, f.listen_address, f.listen_port, f.target_host, "
    "f.target_port, f.auto_start, f.sort_order FROM forwards f ";

}  // namespace

void to_json(json& j, const Forward& f) {
    j = json::object();
    j["id"] = f.id;
    j["server_id"] = f.server_id;
    j["name"] = f.name;
    j["kind"] = f.kind;
    j["listen_address"] = f.listen_address;
    j["listen_port"] = f.listen_port;
    j["target_host"] = f.target_host ? json(*f.target_host) : json(nullptr);
    j["target_port"] = f.target_port ? json(*f.target_port) : json(nullptr);
    j["auto_start"] = f.auto_start;
    j["sort_order"] = f.sort_order;
}

Result<ForwardInput> ArgDecoder<ForwardInput>::decode(const json& v) {
    if (!v.is_object()) return fail("an object with the keys of a forward");
    Keys k(v);
    ForwardInput f;
    f.id = k.get<std::optional<std::int64_t>>("id");
    f.server_id = k.get<std::int64_t>("server_id");
    f.name = k.get<std::string>("name");
    k.check("name", name_rule(f.name));
    f.kind = k.get<std::string>("kind");
    k.check("kind", kind_rule(f.kind));
    f.listen_address =
        k.get<std::optional<std::string>>("listen_address").value_or(kDefaultListenAddress);
    k.check("listen_address", forward_address_rule(f.listen_address));
    f.listen_port = k.get<std::uint16_t>("listen_port");
    k.check("listen_port", rules::port(f.listen_port));
    f.auto_start = k.get<std::optional<bool>>("auto_start").value_or(false);
    if (f.kind == "dynamic") {
        // A SOCKS forward finds its target per connection: what an earlier kind left in the
        // editor is not kept.
        return k.finish(std::move(f));
    }
    f.target_host = k.get<std::optional<std::string>>("target_host");
    f.target_port = k.get<std::optional<std::uint16_t>>("target_port");
    if (!f.target_host || !f.target_port) k.refuse_whole(texts::rule_forward_target);
    if (f.target_host) k.check("target_host", forward_address_rule(*f.target_host));
    if (f.target_port) k.check("target_port", rules::port(*f.target_port));
    return k.finish(std::move(f));
}

Result<std::vector<Forward>> db_get_forwards(DbState& state) {
    return state.with([](Db& db) -> Result<std::vector<Forward>> {
        auto stmt = db.prepare(std::string(select_forwards) +
                               "JOIN servers s ON s.id = f.server_id "
                               "ORDER BY s.name, s.id, f.sort_order, f.name, f.id");
        if (!stmt) return std::move(stmt).error();
        return read_all<Forward>(*stmt, read_forward);
    });
}

Result<std::optional<Forward>> db_get_forward(DbState& state, std::int64_t id) {
    return state.with([&](Db& db) -> Result<std::optional<Forward>> {
        auto stmt = db.prepare(std::string(select_forwards) + "WHERE f.id = ?1");
        if (!stmt) return std::move(stmt).error();
        stmt->bind(1, id);
        auto rows = read_all<Forward>(*stmt, read_forward);
        if (!rows) return std::move(rows).error();
        if (rows->empty()) return std::optional<Forward>();
        return std::optional<Forward>(std::move(rows->front()));
    });
}

Status insert_forward(Db& db, const ForwardInput& f) {
    return db.run(
        "INSERT INTO forwards (server_id, name, kind, listen_address, listen_port, target_host, "
        "target_port, auto_start) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        f.server_id, f.name, f.kind, f.listen_address, f.listen_port, f.target_host, f.target_port,
        f.auto_start);
}

Result<Forward> db_add_forward(DbState& state, ForwardInput f) {
    auto id = state.with([&](Db& db) -> Result<std::int64_t> {
        if (auto st = insert_forward(db, f); !st) return std::move(st).error();
        return db.last_insert_rowid();
    });
    if (!id) return std::move(id).error();
    return Forward{*id,
                   f.server_id,
                   std::move(f.name),
                   std::move(f.kind),
                   std::move(f.listen_address),
                   f.listen_port,
                   std::move(f.target_host),
                   f.target_port,
                   f.auto_start,
                   0};
}

Status db_update_forward(DbState& state, ForwardInput f) {
    if (!f.id) return fail(texts::missing_id);
    return state.with([&](Db& db) {
        return db.run(
            "UPDATE forwards SET name=?1, kind=?2, listen_address=?3, listen_port=?4, "
            "target_host=?5, target_port=?6, auto_start=?7 WHERE id=?8",
            f.name, f.kind, f.listen_address, f.listen_port, f.target_host, f.target_port,
            f.auto_start, *f.id);
    });
}

Status db_delete_forward(DbState& state, std::int64_t id) {
    return state.with([&](Db& db) { return db.run("DELETE FROM forwards WHERE id=?1", id); });
}

}  // namespace tc
