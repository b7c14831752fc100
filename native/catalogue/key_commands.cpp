#include "catalogue/key_commands.h"

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/key_store.h"

namespace tc {

namespace {

// One stored password: where it is and what it holds now.
struct Cell {
    const char* update;  // sets the column to ?1 for row ?2 while it still holds ?3
    std::int64_t id;
    std::string stored;
    std::string renewed;
};

struct Column {
    const char* select;
    const char* update;
};

// Table and column names are fixed here, never taken from outside.
constexpr Column password_columns[] = {
    {"SELECT id, password FROM servers WHERE password IS NOT NULL",
     "UPDATE servers SET password=?1 WHERE id=?2 AND password=?3"},
    {"SELECT id, tunnel_password FROM servers WHERE tunnel_password IS NOT NULL",
     "UPDATE servers SET tunnel_password=?1 WHERE id=?2 AND tunnel_password=?3"},
    {"SELECT id, password FROM server_users WHERE password IS NOT NULL",
     "UPDATE server_users SET password=?1 WHERE id=?2 AND password=?3"},
};

Result<std::vector<Cell>> stored_passwords(Db& db) {
    std::vector<Cell> cells;
    for (const Column& c : password_columns) {
        auto stmt = db.prepare(c.select);
        if (!stmt) return std::move(stmt).error();
        for (;;) {
            auto more = stmt->step();
            if (!more) return std::move(more).error();
            if (!*more) break;
            Row row = stmt->row();
            cells.push_back(Cell{c.update, row.int64(0), row.text(1), {}});
            if (auto st = row.status(); !st) return std::move(st).error();
        }
    }
    return cells;
}

// Every renewed value in one transaction; a value changed meanwhile by another command is left as
// that command wrote it.
Status write_renewed(Db& db, const std::vector<Cell>& cells) {
    auto tx = Transaction::begin(db);
    if (!tx) return std::move(tx).error();
    for (const Cell& c : cells) {
        if (c.renewed.empty()) continue;
        if (auto st = db.run(c.update, c.renewed, c.id, c.stored); !st) return st;
    }
    return tx->commit();
}

}  // namespace

void to_json(json& j, const KeyRenewal& r) {
    j = json{{"reprotected", r.reprotected}, {"unreadable", r.unreadable}};
}

Result<json> catalogue_key_state(DbState& db) {
    auto problem = db.key_problem();
    return json{{"problem", problem ? json(*problem) : json(nullptr)}};
}

Result<KeyRenewal> renew_credential_key(DbState& db, const std::filesystem::path& data_dir) {
    CredentialCipher& cipher = db.credentials();
    KeyRenewal outcome;
    auto replaced =
        cipher.replace_key([&](const std::optional<CredentialKey>& old) -> Result<CredentialKey> {
            auto cells = db.with([](Db& d) { return stored_passwords(d); });
            if (!cells) return std::move(cells).error();
            auto key = make_key();
            if (!key) return std::move(key).error();

            for (Cell& c : *cells) {
                // Without the old key only values of older files, kept in plain text, still read.
                std::optional<std::string> clear;
                if (old) {
                    if (auto r = cipher.reveal_with(*old, c.stored)) clear = std::move(*r);
                } else if (!CredentialCipher::is_protected(c.stored)) {
                    clear = c.stored;
                }
                if (!clear) {
                    ++outcome.unreadable;
                    continue;
                }
                auto renewed = cipher.protect_with(*key, *clear);
                if (!renewed) return std::move(renewed).error();
                c.renewed = std::move(*renewed);
                ++outcome.reprotected;
            }

            // The new key is stored first; should the values then not be written, the old key is
            // put back, so the stored values and the stored key never stay apart.
            if (auto st = store_replacement_key(data_dir, *key); !st) return std::move(st).error();
            if (auto st = db.with([&](Db& d) { return write_renewed(d, *cells); }); !st) {
                if (old) (void)store_replacement_key(data_dir, *old);
                return std::move(st).error();
            }
            return *key;
        });
    if (!replaced) return std::move(replaced).error();
    return outcome;
}

}  // namespace tc
