#include "catalogue/record_args.h"

#include "catalogue/record_rules.h"

namespace tc {

namespace {

// Reads the keys of one record object with the argument decoders, keeping the first refusal so a
// record is read key by key and checked once.
class Fields {
  public:
    explicit Fields(const json& object) : object_(object) {}

    template <class T>
    T get(const char* key) {
        if (refusal_) return T{};
        auto it = object_.find(key);
        if (it == object_.end()) {
            if constexpr (!is_optional_arg<T>)
                refusal_ = "an object with the key \"" + std::string(key) + "\"";
            return T{};
        }
        auto r = ArgDecoder<T>::decode(*it);
        if (!r) {
            refusal_ = "an object whose \"" + std::string(key) + "\" is " + r.error().message();
            return T{};
        }
        return std::move(*r);
    }

    // The same, then the value (when there is one) must pass `rule`.
    template <class T, class Rule>
    T get(const char* key, Rule rule) {
        T value = get<T>(key);
        if (refusal_) return value;
        std::optional<std::string_view> broken;
        if constexpr (is_optional_arg<T>) {
            if (value) broken = rule(*value);
        } else {
            broken = rule(value);
        }
        if (broken) {
            refusal_ = "an object whose \"" + std::string(key) + "\" is " + std::string(*broken);
        }
        return value;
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

using Text = std::optional<std::string>;
using Integer = std::optional<std::int64_t>;

}  // namespace

Result<ServerInput> ArgDecoder<ServerInput>::decode(const json& v) {
    if (!v.is_object()) return fail("an object with the keys of a server");
    Fields f(v);
    ServerInput s;
    s.id = f.get<Integer>("id");
    s.name = f.get<std::string>("name");
    s.host = f.get<std::string>("host", rules::name);
    s.port = f.get<std::uint16_t>("port", rules::port);
    s.user = f.get<std::string>("user", rules::name);
    s.auth_type = f.get<std::string>("auth_type");
    s.password = f.get<Text>("password");
    s.key_path = f.get<Text>("key_path", rules::key_path);
    s.group_id = f.get<Integer>("group_id");
    s.tunnel_enabled = f.get<std::optional<bool>>("tunnel_enabled").value_or(false);
    s.tunnel_host = f.get<Text>("tunnel_host", rules::name);
    s.tunnel_port = f.get<std::optional<std::uint16_t>>("tunnel_port", rules::port);
    s.tunnel_user = f.get<Text>("tunnel_user", rules::name);
    s.tunnel_auth_type = f.get<Text>("tunnel_auth_type");
    s.tunnel_password = f.get<Text>("tunnel_password");
    s.tunnel_key_path = f.get<Text>("tunnel_key_path", rules::key_path);
    s.password_unreadable = f.get<std::optional<bool>>("password_unreadable").value_or(false);
    s.tunnel_password_unreadable =
        f.get<std::optional<bool>>("tunnel_password_unreadable").value_or(false);
    return f.finish(std::move(s));
}

Result<ServerUserInput> ArgDecoder<ServerUserInput>::decode(const json& v) {
    if (!v.is_object()) return fail("an object with the keys of a server user");
    Fields f(v);
    ServerUserInput u;
    // The id is checked like any other key but not used: a new server user gets a new id.
    (void)f.get<Integer>("id");
    u.server_id = f.get<std::int64_t>("server_id");
    u.label = f.get<std::string>("label");
    u.user = f.get<std::string>("user", rules::name);
    u.auth_type = f.get<std::string>("auth_type");
    u.password = f.get<Text>("password");
    u.key_path = f.get<Text>("key_path", rules::key_path);
    return f.finish(std::move(u));
}

Result<ServiceInput> ArgDecoder<ServiceInput>::decode(const json& v) {
    if (!v.is_object()) return fail("an object with the keys of a service");
    Fields f(v);
    ServiceInput s;
    s.id = f.get<Integer>("id");
    s.server_id = f.get<std::int64_t>("serverId");
    s.name = f.get<std::string>("name");
    s.service_type = f.get<std::string>("serviceType");
    s.url = f.get<Text>("url");
    s.host = f.get<Text>("host");
    s.port = f.get<Integer>("port");
    s.username = f.get<Text>("username");
    s.notes = f.get<Text>("notes");
    return f.finish(std::move(s));
}

}  // namespace tc
