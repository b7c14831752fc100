/*
 * Turns parsed configuration lines into one resolved record for each plain host name. For every
 * such name the whole list of lines is scanned again and the first value of each option is kept as
 * raw text; the values are then expanded in a fixed order, since a key path may refer to the final
 * host, port and user. A value that cannot be expanded or parsed is dropped and its keyword
 * reported, while one that could be misread on a command line marks the host as refused. A jump
 * host passes through the same collecting and expanding, one level deep.
 */
#include "ssh/ssh_config_hosts.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "common/text_parse.h"
#include "ssh/host_pattern.h"
#include "ssh/ssh_texts.h"

namespace tc {
namespace {

// The options that apply to one name, each option's first value.
struct Applied {
    // Unset means that no applying line gave the option. The text is still unchecked here, so a
    // bad port or token shows only when the host is resolved.
    std::optional<std::string> hostname, user, port, identity, proxy_jump;
    std::vector<std::string> left_out;

    // Compares without regard to letter case but keeps the spelling met first, so "ForwardAgent"
    // followed by "forwardagent" gives one entry.
    void leave_out(const std::string& keyword) {
        const std::string key = ascii_lower(keyword);
        const bool known = std::any_of(left_out.begin(), left_out.end(),
                                       [&](const std::string& k) { return ascii_lower(k) == key; });
        if (!known) left_out.push_back(keyword);
    }
};

// A line outside every "Host" block has an empty `under`; all_of is true for an empty list, so
// such a line applies to every name.
bool applies(const ConfigLine& line, std::string_view name) {
    return std::all_of(line.under.begin(), line.under.end(),
                       [&](const auto& patterns) { return host_patterns_match(patterns, name); });
}

Applied options_for(const std::vector<ConfigLine>& lines, std::string_view name) {
    Applied a;
    // Later values are ignored: with "Port 2222" in the host's own block and "Port 22" under a
    // later "Host *", 2222 stays.
    auto first = [](std::optional<std::string>& slot, const std::string& value) {
        if (!slot) slot = value;
    };
    for (const auto& line : lines) {
        // The check for empty arguments must come before args.front(), which is undefined on an
        // empty vector.
        if (line.args.empty() || !applies(line, name)) continue;
        const std::string key = ascii_lower(line.keyword);
        const std::string& value = line.args.front();
        // "Host" lines are in the list only to supply names; without this skip they would end up
        // in left_out.
        if (key == "host") continue;
        if (key == "hostname") {
            first(a.hostname, value);
        } else if (key == "user") {
            first(a.user, value);
        } else if (key == "port") {
            first(a.port, value);
        } else if (key == "proxyjump") {
            first(a.proxy_jump, value);
        } else if (key == "identityfile") {
            // The client tries every key file it is given; the catalogue keeps one.
            if (a.identity && *a.identity != value) a.leave_out(line.keyword);
            first(a.identity, value);
        } else {
            a.leave_out(line.keyword);
        }
    }
    return a;
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
    // Parsed into a type wider than 16 bits, so 65536 is seen as out of range instead of wrapping
    // to 0 in the cast.
    const auto value = parse_decimal<unsigned>(text);
    if (!value || *value < 1 || *value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

// The client's "%x" tokens; a token it knows but the catalogue cannot fill in leaves the value
// out rather than keeping it half expanded.
std::optional<std::string> expand_tokens(std::string_view text,
                                         const std::map<char, std::string>& tokens) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Steps from the "%" to its letter; a "%" that ends the text has none, and the whole value
        // is given up.
        if (++i == text.size()) return std::nullopt;
        if (text[i] == '%') {
            out += '%';
        } else if (auto it = tokens.find(text[i]); it != tokens.end()) {
            out += it->second;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::optional<std::string> expand_hostname(const Applied& a, const std::string& name) {
    if (!a.hostname) return name;
    // Only "%h" is filled in here, with the name as asked for: for "web", "%h.example.org" becomes
    // "web.example.org".
    return expand_tokens(*a.hostname, {{'h', name}});
}

// Holds references, so it must not outlive the strings it was built from; the callers build it
// right in the call's argument list.
struct KeyPathFacts {
    const SshConfigDefaults& defaults;
    const std::string& name;
    const std::string& host;
    std::uint16_t port;
    const std::string& user;
};

// "~" first, then the tokens, as the client expands a key path.
std::optional<std::string> expand_key_path(std::string path, const KeyPathFacts& f) {
    if (path == "~" || path.starts_with("~/")) {
        // substr(1) drops only the tilde, so with the home "/home/u" the path "~/.ssh/id" becomes
        // "/home/u/.ssh/id".
        path = f.defaults.home + path.substr(1);
    } else if (path.starts_with('~')) {
        // The "~name" form means another account's home folder, which the defaults do not hold.
        return std::nullopt;
    }
    // "%h" is the address after HostName was applied, "%n" the name before it.
    return expand_tokens(path, {{'d', f.defaults.home},
                                {'u', f.defaults.local_user},
                                {'h', f.host},
                                {'n', f.name},
                                {'p', std::to_string(f.port)},
                                {'r', f.user}});
}

// An unset user or port was not written in the ProxyJump, which lets resolve_jump fall back on the
// jump host's own options.
struct JumpSpec {
    std::string host;
    std::optional<std::string> user;
    std::optional<std::uint16_t> port;
};

// "[user@]host[:port]", also as "ssh://" address and with the host in brackets.
std::optional<JumpSpec> parse_jump_spec(std::string_view spec) {
    if (spec.starts_with("ssh://")) {
        spec.remove_prefix(6);
        if (spec.ends_with('/')) spec.remove_suffix(1);
    }
    JumpSpec jump;
    // The last '@' separates, so a login may contain one itself: "a@b@gate" gives the user "a@b"
    // and the host "gate".
    if (const auto at = spec.rfind('@'); at != std::string_view::npos) {
        jump.user = std::string(spec.substr(0, at));
        spec.remove_prefix(at + 1);
    }
    std::string_view port;
    if (spec.starts_with('[')) {
        const auto close = spec.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // For "[::1]:2222" the closing bracket is at 4, so three characters, "::1", are taken;
        // ":2222" remains for the port.
        jump.host = spec.substr(1, close - 1);
        spec.remove_prefix(close + 1);
        if (!spec.empty() && !spec.starts_with(':')) return std::nullopt;
        if (!spec.empty()) port = spec.substr(1);
    } else {
        // Without brackets the first colon ends the host, so an IPv6 address has to be written in
        // brackets.
        const auto colon = spec.find(':');
        jump.host = spec.substr(0, colon);
        if (colon != std::string_view::npos) port = spec.substr(colon + 1);
    }
    // The second test sends "gate:" to the port parser too, instead of treating it like "gate",
    // where no port was written.
    if (!port.empty() || spec.ends_with(':')) {
        jump.port = parse_port(port);
        if (!jump.port) return std::nullopt;
    }
    if (jump.host.empty()) return std::nullopt;
    return jump;
}

// Since the first value wins, "ProxyJump none" in a host's own block also switches off a jump set
// under a later "Host *".
bool wants_jump(const Applied& a) {
    return a.proxy_jump && ascii_lower(*a.proxy_jump) != "none";
}

// One hop only: a list of hops, or a jump host that itself goes through another, cannot be
// kept.
std::optional<SshConfigJump> resolve_jump(const std::vector<ConfigLine>& lines,
                                          const std::string& spec_text,
                                          const SshConfigDefaults& defaults) {
    if (spec_text.find(',') != std::string::npos) return std::nullopt;
    const auto spec = parse_jump_spec(spec_text);
    if (!spec) return std::nullopt;
    // Looked up by the name written in the ProxyJump, before any HostName replaces it.
    const Applied a = options_for(lines, spec->host);
    if (wants_jump(a)) return std::nullopt;
    SshConfigJump jump;
    const auto host = expand_hostname(a, spec->host);
    if (!host) return std::nullopt;
    jump.host = *host;
    jump.user = spec->user ? *spec->user : a.user.value_or(defaults.local_user);
    // A port written in the ProxyJump wins before the block's own Port is even parsed; with
    // neither, the default of 22 stays.
    if (spec->port) {
        jump.port = *spec->port;
    } else if (a.port) {
        const auto port = parse_port(*a.port);
        // Stricter than for the main host, which keeps 22 when its Port is bad: here one unusable
        // value gives up the whole jump.
        if (!port) return std::nullopt;
        jump.port = *port;
    }
    if (a.identity) {
        jump.key_path =
            expand_key_path(*a.identity, {defaults, spec->host, jump.host, jump.port, jump.user});
        if (!jump.key_path) return std::nullopt;
    }
    return jump;
}

// A value the system client would take as an option, or that would split into several words.
bool unsafe_word(std::string_view value) {
    // Taking each byte as unsigned keeps UTF-8 bytes from 0x80 up from comparing as negative
    // numbers and being caught by the range test.
    return value.empty() || value.starts_with('-') ||
           std::any_of(value.begin(), value.end(),
                       [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

// Unlike unsafe_word this lets a space through, as a key path may contain one.
bool has_control(const std::optional<std::string>& value) {
    return value && std::any_of(value->begin(), value->end(),
                                [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

std::optional<std::string> refusal(const SshConfigHost& h) {
    const bool bad_jump = h.jump && (unsafe_word(h.jump->host) || unsafe_word(h.jump->user));
    if (unsafe_word(h.host) || unsafe_word(h.user) || bad_jump) {
        return ssh_texts::config_name_refused;
    }
    if (has_control(h.key_path) || (h.jump && has_control(h.jump->key_path))) {
        return ssh_texts::config_key_path_refused;
    }
    return std::nullopt;
}

SshConfigHost resolve_host(const std::vector<ConfigLine>& lines, const std::string& name,
                           const SshConfigDefaults& defaults) {
    Applied a = options_for(lines, name);
    SshConfigHost h;
    h.name = name;
    h.host = name;
    if (auto host = expand_hostname(a, name)) {
        // When the expansion fails, h.host keeps the plain name set above.
        h.host = *host;
    } else {
        a.leave_out("HostName");
    }
    h.user = a.user.value_or(defaults.local_user);
    if (a.port) {
        if (auto port = parse_port(*a.port)) {
            h.port = *port;
        } else {
            a.leave_out("Port");
        }
    }
    if (a.identity) {
        // Must follow the steps that settle host, port and user, because the key path's tokens
        // read them.
        h.key_path = expand_key_path(*a.identity, {defaults, name, h.host, h.port, h.user});
        if (!h.key_path) a.leave_out("IdentityFile");
    }
    if (wants_jump(a)) {
        h.jump = resolve_jump(lines, *a.proxy_jump, defaults);
        if (!h.jump) a.leave_out("ProxyJump");
    }
    h.left_out = std::move(a.left_out);
    // Comes last because it judges the finished host, user, key path and jump. The host stays in
    // the result with the reason attached.
    h.refused = refusal(h);
    return h;
}

}  // namespace

std::vector<SshConfigHost> ssh_config_hosts(const std::vector<ConfigLine>& lines,
                                            const SshConfigDefaults& defaults) {
    std::vector<SshConfigHost> hosts;
    std::vector<std::string> seen;
    for (const auto& line : lines) {
        if (ascii_lower(line.keyword) != "host") continue;
        for (const auto& pattern : line.args) {
            if (!is_plain_host_pattern(pattern)) continue;
            // A name its own line or an enclosing block excludes never reaches these options.
            if (!applies(line, pattern) || !host_patterns_match(line.args, pattern)) continue;
            // Names that differ only in letter case count as one, and the first spelling is kept.
            const std::string key = ascii_lower(pattern);
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
            seen.push_back(key);
            // Gets all the lines, not just those from here on, so a "Host *" block earlier in the
            // file contributes as well.
            hosts.push_back(resolve_host(lines, pattern, defaults));
        }
    }
    return hosts;
}

}  // namespace tc
