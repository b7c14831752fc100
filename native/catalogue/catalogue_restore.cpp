/*
 * Writes a backup's groups, servers and forwards into the catalogue. All entries are decoded and
 * checked first, then the server passwords are protected, and only then does a single transaction
 * insert groups, servers and forwards, in that order. The order matters because the catalogue
 * gives each row a new id: each stage records which new id stands for which id in the file, and
 * the next stage translates its references through that map.
 */
#include "catalogue/catalogue_restore.h"

#include <map>
#include <set>
#include <vector>

#include "catalogue/forward_records.h"
#include "catalogue/forward_texts.h"
#include "catalogue/group_commands.h"
#include "catalogue/server_commands.h"
#include "catalogue/texts.h"

namespace tc {

namespace {

struct GroupEntry {
    std::optional<std::int64_t> id;
    std::string name;
    std::optional<std::int64_t> parent_id;
};

Result<GroupEntry> decode_group(const json& v) {
    if (!v.is_object()) return fail(texts::restore_group_not_object);
    // A missing field is handed on as null, so the decoders treat an absent key and an explicit
    // null alike.
    auto field = [&](const char* key) { return v.contains(key) ? v.at(key) : json(); };
    auto name = ArgDecoder<std::string>::decode(field("name"));
    auto id = ArgDecoder<std::optional<std::int64_t>>::decode(field("id"));
    auto parent = ArgDecoder<std::optional<std::int64_t>>::decode(field("parent_id"));
    if (!name || !id || !parent) return fail(texts::restore_group_not_object);
    return GroupEntry{*id, std::move(*name), *parent};
}

// Reads the raw entry, since it serves entries that failed to decode; the name is empty when there
// is none to show.
std::string name_of(const json& entry) {
    if (!entry.is_object()) return {};
    auto it = entry.find("name");
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct Checked {
    std::vector<GroupEntry> groups;
    std::vector<Server> servers;
    std::vector<Forward> forwards;
};

// Every entry decoded, or the text naming each one that is not.
Result<Checked> check_entries(const BackupEntries& groups, const BackupEntries& servers,
                              const BackupEntries& forwards) {
    Checked out;
    std::vector<std::string> refused;
    // A refused entry does not stop the loop, so one attempt reports all the problems. Positions
    // in the texts count from 1.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        auto g = decode_group(groups[i]);
        if (g) {
            out.groups.push_back(std::move(*g));
        } else {
            refused.push_back(texts::restore_entry_refused(
                texts::restore_kind_group, i + 1, name_of(groups[i]), g.error().message()));
        }
    }
    for (std::size_t i = 0; i < servers.size(); ++i) {
        auto s = ArgDecoder<Server>::decode(servers[i]);
        if (s) {
            out.servers.push_back(std::move(*s));
        } else {
            refused.push_back(texts::restore_entry_refused(
                texts::restore_kind_server, i + 1, name_of(servers[i]), s.error().message()));
        }
    }
    // Holds the ids of accepted servers only, so a forward of a refused server is refused and
    // listed too.
    std::set<std::int64_t> server_ids;
    for (const auto& s : out.servers) {
        if (s.id) server_ids.insert(*s.id);
    }
    for (std::size_t i = 0; i < forwards.size(); ++i) {
        auto f = ArgDecoder<Forward>::decode(forwards[i]);
        // Turns a well-formed forward into a failure, so that both kinds of refusal take the same
        // branch below. The restore later looks the server up without a check and depends on this.
        if (f && !server_ids.contains(f->server_id))
            f = fail(texts::restore_forward_server_missing);
        if (f) {
            out.forwards.push_back(std::move(*f));
        } else {
            refused.push_back(texts::restore_entry_refused(
                texts::restore_kind_forward, i + 1, name_of(forwards[i]), f.error().message()));
        }
    }
    if (!refused.empty()) return fail(texts::restore_refused(refused));
    return out;
}

// Top-level groups first, then the others in file order, each right after its ancestors when the
// file holds them. A loop of parents is cut where it closes; the walk is a loop, not a recursion,
// so a long chain in a hand-made file cannot exhaust the stack.
std::vector<const GroupEntry*> creation_order(const std::vector<GroupEntry>& groups) {
    std::map<std::int64_t, const GroupEntry*> by_id;
    for (const auto& g : groups) {
        // The pointers refer into `groups`, which must stay unchanged while the returned order is
        // in use.
        if (g.id) by_id[*g.id] = &g;
    }
    std::set<const GroupEntry*> placed;
    std::vector<const GroupEntry*> order;
    auto place = [&](const GroupEntry& g) {
        std::vector<const GroupEntry*> chain;
        // Climbs from a group to its ancestors, marking each as placed, and stops at a missing
        // parent or one already placed. With groups 1 (parent 2), 2 (parent 3) and 3 (no parent),
        // 3 is placed by the first pass; starting from 1, the chain is 1, 2, and reversing it
        // gives the order 3, 2, 1.
        for (const GroupEntry* at = &g; at && placed.insert(at).second;) {
            chain.push_back(at);
            auto parent = at->parent_id ? by_id.find(*at->parent_id) : by_id.end();
            at = parent == by_id.end() ? nullptr : parent->second;
        }
        order.insert(order.end(), chain.rbegin(), chain.rend());
    };
    for (const auto& g : groups) {
        if (!g.parent_id) place(g);
    }
    // Groups already placed add nothing here. In a loop where 1 and 2 are each other's parent,
    // starting from 1 gives 2, 1: group 2 finds no new id for its parent and becomes top-level,
    // with 1 beneath it.
    for (const auto& g : groups) place(g);
    return order;
}

// An id the file does not define becomes no id at all, so it can never point at an unrelated row
// of the catalogue that happens to have the same number.
std::optional<std::int64_t> mapped(const std::map<std::int64_t, std::int64_t>& ids,
                                   const std::optional<std::int64_t>& old_id) {
    if (!old_id) return std::nullopt;
    auto it = ids.find(*old_id);
    if (it == ids.end()) return std::nullopt;
    return it->second;
}

}  // namespace

Result<json> db_restore_catalogue(DbState& state, std::string mode, BackupEntries groups,
                                  BackupEntries servers, std::optional<BackupEntries> forwards) {
    if (!forwards) forwards.emplace();
    // An unknown mode is refused before any work; otherwise it would behave like "merge".
    if (mode != "replace" && mode != "merge") return fail(texts::restore_mode_unknown(mode));
    auto checked = check_entries(groups, servers, *forwards);
    if (!checked) return std::move(checked).error();

    // Before the lock: the first password may have to wait for the key.
    std::vector<Server> stored;
    for (auto& s : checked->servers) {
        auto p = protect_passwords(state.credentials(), std::move(s));
        if (!p) return std::move(p).error();
        stored.push_back(std::move(*p));
    }

    auto done = state.with([&](Db& db) -> Status {
        // Every early return below leaves before the commit, which undoes the deletions as well.
        auto tx = Transaction::begin(db);
        if (!tx) return std::move(tx).error();
        if (mode == "replace") {
            if (auto st = db.exec("DELETE FROM servers; DELETE FROM groups"); !st) return st;
        }
        std::map<std::int64_t, std::int64_t> ids;
        for (const GroupEntry* g : creation_order(checked->groups)) {
            auto id = insert_group(db, g->name, mapped(ids, g->parent_id));
            if (!id) return std::move(id).error();
            // Recorded only after the insert, which is why a group naming itself as parent ends up
            // top-level.
            if (g->id) ids[*g->id] = *id;
        }
        std::map<std::int64_t, std::int64_t> server_ids;
        for (Server& s : stored) {
            s.group_id = mapped(ids, s.group_id);
            auto id = insert_server(db, s);
            if (!id) return std::move(id).error();
            // If two servers in the file share an id, the later one receives the forwards.
            if (s.id) server_ids[*s.id] = *id;
        }
        for (Forward& f : checked->forwards) {
            // at() throws on an unknown id; check_entries has already refused forwards whose
            // server is not in the file.
            f.server_id = server_ids.at(f.server_id);
            if (auto id = insert_forward(db, f); !id) return std::move(id).error();
        }
        return tx->commit();
    });
    if (!done) return std::move(done).error();
    // Nothing is skipped on the way here, so the sizes of the input are also the numbers of rows
    // inserted.
    return json{
        {"groups", groups.size()}, {"servers", servers.size()}, {"forwards", forwards->size()}};
}

}  // namespace tc
