#include "ssh/ssh_command_line.h"

#include "desktop/paths.h"
#include "ssh/ssh_session.h"
#include "ssh/user_account.h"

namespace tc {
namespace {

bool is_plain_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '/' || c == ':' || c == '@' || c == '_';
}

// The jump host reached by ProxyCommand when it takes a key: "-J" would pass neither "-i" nor
// "-o" on to the jump connection.
std::string proxy_command(const TunnelEndpoint& jump, const std::optional<std::string>& key_path) {
    std::string cmd = "ProxyCommand=ssh";
    if (key_path) cmd += " -i " + shell_quote(expand_tilde(*key_path));
    cmd += " -p " + std::to_string(jump.port);
    cmd += " -W %h:%p -o StrictHostKeyChecking=accept-new --";
    cmd += " " + shell_quote(jump.user) + "@" + shell_quote(jump.host);
    return cmd;
}

}  // namespace

std::string shell_quote(std::string_view word) {
    bool plain = true;
    for (char c : word) plain = plain && is_plain_word_char(c);
    if (plain) return std::string(word);
    std::string out = "'";
    for (char c : word) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += "'";
    return out;
}

bool is_local_host(const std::string& host) {
    return host == "127.0.0.1" || host == "localhost";
}

std::string remote_start_command(std::int64_t id) {
    return "echo $$ > ~/.tidecrest_" + std::to_string(id) +
           ".pid 2>/dev/null; cat /run/motd.dynamic /etc/motd 2>/dev/null; exec "
           "\"${SHELL:-/bin/sh}\" -l";
}

Result<std::vector<std::string>> ssh_arguments(std::int64_t id, const ConnectionSettings& s) {
    std::vector<std::string> args = {"-t",
                                     "-p",
                                     std::to_string(s.port),
                                     "-o",
                                     "StrictHostKeyChecking=accept-new",
                                     "-o",
                                     "ConnectTimeout=10"};
    if (s.tunnel_enabled) {
        auto jump = require_tunnel_endpoint(s.tunnel_host, s.tunnel_port, s.tunnel_user);
        if (!jump) return std::move(jump).error();
        if (s.tunnel_uses_key()) {
            args.insert(args.end(), {"-o", proxy_command(*jump, s.tunnel_key_path)});
        } else {
            args.insert(args.end(),
                        {"-J", jump->user + "@" + jump->host + ":" + std::to_string(jump->port)});
        }
    }
    if (s.auth_type == "key" && s.key_path)
        args.insert(args.end(), {"-i", expand_tilde(*s.key_path)});
    // A user or host beginning with "-" is never read as an option.
    args.insert(args.end(), {"--", s.user + "@" + s.host, remote_start_command(id)});
    return args;
}

Result<TerminalProgram> terminal_program(std::int64_t id, const ConnectionSettings& settings) {
    if (is_local_host(settings.host)) return TerminalProgram{user_shell(), {}};
    auto args = ssh_arguments(id, settings);
    if (!args) return std::move(args).error();
    return TerminalProgram{"ssh", std::move(*args)};
}

std::deque<std::string> terminal_passwords(const ConnectionSettings& s) {
    // A local shell is no SSH login: a stored password typed into whatever local program prints
    // "password:" would land in that program, in shells and in their histories.
    if (is_local_host(s.host)) return {};
    std::deque<std::string> queue;
    if (s.tunnel_enabled && !s.tunnel_uses_key()) {
        // The jump host asks first. Without its password stored, the server's password would
        // be typed into the jump host's prompt, so the user answers both.
        if (!s.tunnel_password || s.tunnel_password->empty()) return {};
        queue.push_back(*s.tunnel_password);
    }
    if (s.auth_type != "key" && s.password && !s.password->empty()) queue.push_back(*s.password);
    return queue;
}

}  // namespace tc
