// Decoding of the record arguments `server`, `user` and `service` from the page's JSON. Required
// keys must be there with the right type, optional ones may be a value, null or absent, unknown
// keys are ignored; a refusal says which key was wrong, and the bridge adds the command and the
// argument's name in front.
#pragma once

#include "catalogue/records.h"
#include "host/args.h"

namespace tc {

template <>
struct ArgDecoder<ServerInput> {
    static Result<ServerInput> decode(const json& v);
};

template <>
struct ArgDecoder<ServerUserInput> {
    static Result<ServerUserInput> decode(const json& v);
};

template <>
struct ArgDecoder<ServiceInput> {
    static Result<ServiceInput> decode(const json& v);
};

}  // namespace tc
