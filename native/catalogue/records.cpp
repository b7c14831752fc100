/*
 * Each record is passed with its own field list to fields::to_json, so which keys come out, and in
 * what order, is decided by that list.
 */
#include "catalogue/records.h"

#include "catalogue/record_fields.h"

namespace tc {

void to_json(json& j, const Group& g) {
    j = fields::to_json(g, fields::group);
}
void to_json(json& j, const Server& s) {
    j = fields::to_json(s, fields::server);
}
void to_json(json& j, const ServerUser& u) {
    j = fields::to_json(u, fields::server_user);
}
void to_json(json& j, const Service& s) {
    j = fields::to_json(s, fields::service);
}
void to_json(json& j, const ServiceFull& s) {
    j = fields::to_json(s, fields::service_full);
}

}  // namespace tc
