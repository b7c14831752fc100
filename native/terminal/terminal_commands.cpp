/*
 * Commands on terminal sessions, nearly all handed straight to ConnState, which looks after the
 * sessions by id. Finding the working folder takes more: it uses the session's login settings to
 * run a separate command on the server, which looks up the login shell through its process-id
 * file.
 */
#include "terminal/terminal_commands.h"

#include "ssh/remote_command.h"
#include "ssh/ssh_session.h"
#include "ssh/white_space.h"
#include "terminal/ssh_command_line.h"

namespace tc {

Status connect_server(ConnState& conn, SessionKey id, ConnectionSettings settings,
                      std::uint16_t cols, std::uint16_t rows) {
    return conn.connect(id, settings, cols, rows);
}

Status write_to_server(ConnState& conn, SessionKey id, std::string data) {
    return conn.write(id, data);
}

Status resize_server(ConnState& conn, SessionKey id, std::uint16_t cols, std::uint16_t rows) {
    return conn.resize(id, cols, rows);
}

Status disconnect_server(ConnState& conn, SessionKey id) {
    conn.disconnect(id);
    return {};
}

Status ack_terminal_output(ConnState& conn, SessionKey id, std::uint64_t count) {
    conn.acknowledge(id, count);
    return {};
}

Status answer_askpass(ConnState& conn, SessionKey id, std::uint64_t request,
                      std::optional<std::string> answer) {
    conn.answer_prompt(id, request, answer);
    return {};
}

Result<std::optional<std::string>> terminal_working_folder(ConnState& conn, SessionKey id) {
    const auto login = conn.login_of(id);
    // An unknown or local session gives an empty result, not an error.
    if (!login || login->local) return std::optional<std::string>();
    auto session = make_ssh_session_with_optional_tunnel(login->settings);
    if (!session) return std::move(session).error();
    // /bin/sh whatever the login shell is, as in the session's own start command.
    const std::string file =
        "$HOME/" + std::string(kRemotePidFolder) + "/" + login->pid_name + ".pid";
    // If the file holds 4321, this reads the link /proc/4321/cwd, which names that shell's current
    // folder. $HOME is expanded on the server, inside the single-quoted script.
    auto out = run_remote_command(session->get(), "exec /bin/sh -c 'readlink \"/proc/$(cat \"" +
                                                      file + "\" 2>/dev/null)/cwd\" 2>/dev/null'");
    if (!out) return std::move(out).error();
    const std::string folder(trim_white_space(*out));
    // Output that is empty or not an absolute path means the folder is unknown, which is no error
    // either.
    if (!folder.starts_with('/')) return std::optional<std::string>();
    return std::optional<std::string>(folder);
}

}  // namespace tc
