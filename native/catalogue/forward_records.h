// Port forwards kept with each server: what the forward editor saves and the tunnel panel lists.
// A forward's addresses and ports go into one argument of the SSH client ("-L a:p:h:p"), so they
// are checked here, before they are stored, and again by the runner before they are used. What
// each field takes part in (listing, written columns, arguments) is in catalogue/record_fields.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/db_state.h"
#include "common/args.h"
#include "common/json.h"
#include "common/result.h"

namespace tc {

inline constexpr char kDefaultListenAddress[] = "127.0.0.1";

// A forward as the page reads it and as it sends it to add or change one.
struct Forward {
    std::int64_t id = 0;  // 0 in what the page sends for a new forward
    std::int64_t server_id = 0;
    std::string name;
    std::string kind;  // "local", "remote" or "dynamic"
    std::string listen_address = kDefaultListenAddress;
    std::uint16_t listen_port = 0;
    std::optional<std::string> target_host;  // none for "dynamic"
    std::optional<std::uint16_t> target_port;
    bool auto_start = false;
    std::int32_t sort_order = 0;
};

// A SOCKS forward: it finds its target per connection.
inline bool is_dynamic(const Forward& f) {
    return f.kind == "dynamic";
}

void to_json(json& j, const Forward& f);

// A local or remote forward must name its target; a dynamic one keeps none, whatever an earlier
// kind left in the editor.
template <>
struct ArgDecoder<Forward> {
    static Result<Forward> decode(const json& v);
};

// Every forward, by its server's name, then sort_order and name.
Result<std::vector<Forward>> db_get_forwards(DbState& state);
Result<std::optional<Forward>> db_get_forward(DbState& state, std::int64_t id);
Result<Forward> db_add_forward(DbState& state, Forward forward);
// Rewrites every column but server_id: a forward never moves to another server.
Status db_update_forward(DbState& state, Forward forward);
Status db_delete_forward(DbState& state, std::int64_t id);

// For the restore: a checked forward added under its server_id, inside the caller's hold of the
// lock and transaction. The answer is its new id.
Result<std::int64_t> insert_forward(Db& db, const Forward& forward);

}  // namespace tc
