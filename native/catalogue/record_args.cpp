/*
 * The decoders share fields::decode and differ only in field list and noun.
 */
#include "catalogue/record_args.h"

#include "catalogue/record_fields.h"

namespace tc {

Result<Server> ArgDecoder<Server>::decode(const json& v) {
    return fields::decode<Server>(v, fields::server, "a server");
}

Result<ServerUser> ArgDecoder<ServerUser>::decode(const json& v) {
    return fields::decode<ServerUser>(v, fields::server_user, "a server user");
}

// The service list attaches no rules, unlike a server's host and port.
Result<Service> ArgDecoder<Service>::decode(const json& v) {
    return fields::decode<Service>(v, fields::service, "a service");
}

}  // namespace tc
