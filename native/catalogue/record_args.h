// Decoding of the record arguments `server`, `user` and `service` from the page's JSON, as their
// field lists (catalogue/record_fields.h) say. Required keys must be there with the right type,
// optional ones may be a value, null or absent, unknown keys are ignored; host and user names,
// ports and key paths of servers and server users must also pass the rules of
// catalogue/record_rules.h. A refusal says which key was wrong, and the bridge adds the command
// and the argument's name in front.
#pragma once

#include "catalogue/records.h"
#include "common/args.h"

namespace tc {

template <>
struct ArgDecoder<Server> {
    static Result<Server> decode(const json& v);
};

template <>
struct ArgDecoder<ServerUser> {
    static Result<ServerUser> decode(const json& v);
};

template <>
struct ArgDecoder<Service> {
    static Result<Service> decode(const json& v);
};

// The entries of a backup, each left as it is: the restore checks them one by one, so that it can
// name every entry it refuses rather than the first.
using BackupEntries = std::vector<json>;

template <>
struct ArgDecoder<BackupEntries> {
    static Result<BackupEntries> decode(const json& v) {
        if (!v.is_array()) return fail("an array");
        return BackupEntries(v.begin(), v.end());
    }
};

}  // namespace tc
