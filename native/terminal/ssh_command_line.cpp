#include "terminal/ssh_command_line.h"

#include "common/user_account.h"
#include "ssh/ssh_session.h"
#include "terminal/askpass_protocol.h"

namespace tc {
namespace {

bool is_plain_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '/' || c == ':' || c == '@' || c == '_';
}

// "-J" would pass neither "-i" nor "-o" on to the jump connection, nor let its client say that
// the prompts it asks are the jump host's.
std::string proxy_command(const TunnelEndpoint& jump, const std::optional<std::string>& key_path,
                          const std::string& ciphers) {
    std::string cmd = "ProxyCommand=env ";
    cmd += askpass::kRoleEnv;
    cmd += "=";
    cmd += askpass::kJumpRole;
    cmd += " ssh";
    if (key_path) cmd += " -i " + shell_quote(expand_tilde(*key_path));
    if (!ciphers.empty()) cmd += " -o " + shell_quote(ciphers);
    cmd += " -p " + std::to_string(jump.port);
    cmd += " -W %h:%p -o StrictHostKeyChecking=accept-new -o ConnectTimeout=10 --";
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

bool is_local_session(const ConnectionSettings& s) {
    return (s.host == "127.0.0.1" || s.host == "localhost") && s.port == 22 && !s.tunnel_enabled;
}

std::string remote_start_command(std::string_view pid_name) {
    // The server runs this with the user's login shell, which may be fish or csh: it is one
    // single-quoted word for /bin/sh, with no quote, backslash pair or line break inside. The
    // inner /bin/sh records its own process id and becomes the login shell, so the file names
    // the shell whose working folder a drop onto the terminal wants.
    std::string script = "d=\"$HOME/";
    script += kRemotePidFolder;
    script +=
        "\"; f=\"$d/$1.pid\"; mkdir -p \"$d\" && chmod 700 \"$d\"; "
        "trap \"rm -f \\\"\\$f\\\"\" EXIT; trap \"exit 129\" HUP; trap \"exit 143\" TERM; "
        "printf \"\\033]5379;logged-in\\007\"; cat /run/motd.dynamic /etc/motd 2>/dev/null; "
        "/bin/sh -c \"umask 077; echo \\$\\$ > \\\"\\$1\\\"; umask $(umask); "
        "exec \\\"\\${SHELL:-/bin/sh}\\\" -l\" sh \"$f\"";
    return "exec /bin/sh -c '" + script + "' sh " + std::string(pid_name);
}

namespace {

// The client's first choice, ChaCha20-Poly1305, costs three to four times the processor time of
// AES-GCM where the processor has AES instructions; on a fast link that time is what a transfer
// waits for, on both ends. The rest of the list stays the client's.
constexpr char kAesGcmFirst[] = "Ciphers=^aes128-gcm@openssh.com,aes256-gcm@openssh.com";

}  // namespace

Result<std::vector<std::string>> ssh_login_options(const ConnectionSettings& s,
                                                   const std::string& ciphers) {
    std::vector<std::string> args = {"-p", std::to_string(s.port),
                                     "-o", "StrictHostKeyChecking=accept-new",
                                     "-o", "ConnectTimeout=10"};
    if (!ciphers.empty()) args.insert(args.end(), {"-o", ciphers});
    if (s.tunnel_enabled) {
        auto jump = require_tunnel_endpoint(s.tunnel_host, s.tunnel_port, s.tunnel_user);
        if (!jump) return std::move(jump).error();
        const auto key = s.tunnel_uses_key() ? s.tunnel_key_path : std::nullopt;
        args.insert(args.end(), {"-o", proxy_command(*jump, key, ciphers)});
    }
    if (s.auth_type == "key" && s.key_path)
        args.insert(args.end(), {"-i", expand_tilde(*s.key_path)});
    return args;
}

Result<std::vector<std::string>> ssh_arguments(std::string_view pid_name,
                                               const ConnectionSettings& s) {
    auto args = ssh_login_options(s);
    if (!args) return args;
    args->insert(args->begin(), "-t");
    // A user or host beginning with "-" is never read as an option.
    args->insert(args->end(), {"--", s.user + "@" + s.host, remote_start_command(pid_name)});
    return args;
}

Result<std::vector<std::string>> sftp_subsystem_arguments(const ConnectionSettings& s,
                                                          int alive_seconds, int alive_count,
                                                          bool prefer_aes_gcm) {
    auto args = ssh_login_options(s, prefer_aes_gcm ? kAesGcmFirst : "");
    if (!args) return args;
    // The user's own configuration may ask for a command or a terminal, which a subsystem
    // cannot have.
    args->insert(args->end(), {"-T", "-x", "-o", "RemoteCommand=none", "-o", "RequestTTY=no", "-o",
                               "ServerAliveInterval=" + std::to_string(alive_seconds), "-o",
                               "ServerAliveCountMax=" + std::to_string(alive_count), "-s", "--",
                               s.user + "@" + s.host, "sftp"});
    return args;
}

Result<TerminalProgram> terminal_program(std::string_view pid_name,
                                         const ConnectionSettings& settings) {
    if (is_local_session(settings)) return TerminalProgram{user_shell(), {}, {}};
    auto args = ssh_arguments(pid_name, settings);
    if (!args) return std::move(args).error();
    return TerminalProgram{"ssh", std::move(*args), {}};
}

}  // namespace tc
