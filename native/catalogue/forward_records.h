// Port forwards kept with each server: what the forward editor saves and the tunnel panel lists.
// A forward's addresses and ports go into one argument of the SSH client ("-L a:p:h:p"), so they
// are checked here, before they are stored, and again by the runner before they are used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/db_state.h"
#include "common/args.h"
#include "common/json.h"
#include "common/result.h"

namespace tc {

inline constexpr char kDefaultListenAddress[] = "127.0.0.1";

struct Forward {
    std::int64_t id = 0;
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

// What the page sends to add or change a forward; the keys are those of Forward.
struct ForwardInput {
    std::optional<std::int64_t> id;
    std::int64_t server_id = 0;
    std::string name;
    std::string kind;
    std::string listen_address = kDefaultListenAddress;
    std::uint16_t listen_port = 0;
    std::optional<std::string> target_host;
    std::optional<std::uint16_t> target_port;
    bool auto_start = false;
};

void to_json(json& j, const Forward& f);

// The rule of a listen or target address: nothing when it may stand in a forward's argument,
// else the rule it breaks.
std::optional<std::string_view> forward_address_rule(std::string_view value);

template <>
struct ArgDecoder<ForwardInput> {
    static Result<ForwardInput> decode(const json& v);
};

// Every forward, by its server's name, then sort_order and name.
Result<std::vector<Forward>> db_get_forwards(DbState& state);
Result<std::optional<Forward>> db_get_forward(DbState& state, std::int64_t id);
Result<Forward> db_add_forward(DbState& state, ForwardInput forward);
// Rewrites every column but server_id: a forward never moves to another server.
Status db_update_forward(DbState& state, ForwardInput forward);
Status db_delete_forward(DbState& state, std::int64_t id);

// For the restore: a checked forward added under the server `server_id`, inside the caller's
// hold of the lock and transaction.
Status insert_forward(Db& db, const ForwardInput& forward);

}  // namespace tc
