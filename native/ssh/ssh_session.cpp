/*
 * Opens logged-in libssh2 sessions, either straight to the server or through a jump host. Both
 * ways end in one routine that takes a connected socket and does the handshake, the host-key check
 * and the login in that order. With a tunnel, a first session logs in to the jump host and is
 * handed to a forwarder together with one end of a local socket pair; the session to the real
 * server then runs over the other end.
 */
#include "ssh/ssh_session.h"

#include <sys/socket.h>

#include <cerrno>

#include "common/error_text.h"
#include "common/user_account.h"
#include "ssh/key_file.h"
#include "ssh/known_hosts.h"
#include "ssh/ssh_texts.h"
#include "ssh/tcp_connect.h"
#include "ssh/tunnel_forward.h"
#include "ssh/white_space.h"

namespace tc {
namespace {

// Authenticates a session that has finished its handshake: with the private-key file when
// `auth_type` is exactly "key" (no passphrase, no agent), else with the password.
Status authenticate_session(LIBSSH2_SESSION* session, const std::string& user,
                            const std::string& auth_type,
                            const std::optional<std::string>& password,
                            const std::optional<std::string>& key_path) {
    const auto user_len = static_cast<unsigned>(user.size());
    if (auth_type == "key") {
        if (!key_path) return fail(ssh_texts::key_path_missing);
        const std::string path = expand_tilde(*key_path);
        // No public key file is named, so libssh2 has to obtain the public half from the private
        // key.
        if (libssh2_userauth_publickey_fromfile_ex(session, user.c_str(), user_len, nullptr,
                                                   path.c_str(), nullptr) != 0) {
            std::string detail = ssh_texts::session_error(session);
            // The hint needs both the authentication-failed code and an RSA key file; other
            // failures show only the session's own error text.
            if (libssh2_session_last_errno(session) == LIBSSH2_ERROR_AUTHENTICATION_FAILED &&
                is_rsa_private_key_file(path)) {
                detail += ssh_texts::rsa_key_hint;
            }
            return fail(with_detail(ssh_texts::key_auth_failed, detail));
        }
    } else {
        // A missing password is tried as an empty one, leaving the decision to the server.
        const std::string secret = password.value_or("");
        if (libssh2_userauth_password_ex(session, user.c_str(), user_len, secret.c_str(),
                                         static_cast<unsigned>(secret.size()), nullptr) != 0) {
            return fail(
                with_detail(ssh_texts::password_auth_failed, ssh_texts::session_error(session)));
        }
    }
    if (!libssh2_userauth_authenticated(session)) return fail(ssh_texts::not_authenticated);
    return {};
}

// Creates the session on a connected socket, shakes hands, checks the host key and logs in.
// `host` and `port` are the server's own, as the known-hosts file names it.
Result<SshSession> establish(UniqueFd socket, const std::string& host, std::uint16_t port,
                             const std::string& user, const std::string& auth_type,
                             const std::optional<std::string>& password,
                             const std::optional<std::string>& key_path,
                             const SessionTimeouts& timeouts) {
    ensure_libssh2_initialised();
    SessionHandle handle(libssh2_session_init());
    if (!handle) {
        return fail(ssh_texts::session_error(LIBSSH2_ERROR_ALLOC, "Unable to allocate a session"));
    }
    // In blocking mode the calls below wait for their result instead of returning
    // LIBSSH2_ERROR_EAGAIN.
    libssh2_session_set_blocking(handle.get(), 1);
    // A peer that accepts and then says nothing would hold the handshake for ever.
    libssh2_session_set_timeout(handle.get(), static_cast<long>(timeouts.connect.count()));
    // Has to come before the handshake, which is where the host key type is negotiated.
    prefer_known_host_keys(handle.get(), host, port);
    if (libssh2_session_handshake(handle.get(), socket.get()) != 0) {
        return fail(
            with_detail(ssh_texts::handshake_failed, ssh_texts::session_error(handle.get())));
    }
    // Takes over both socket and handle; `handle` is moved from, so everything below goes through
    // `session`.
    SshSession session(std::move(socket), std::move(handle));
    // Checked before the login, so that no password is sent to a server whose key was not
    // accepted.
    if (auto known = check_known_host(session.get(), host, port); !known) {
        return std::move(known).error();
    }
    if (auto login = authenticate_session(session.get(), user, auth_type, password, key_path);
        !login) {
        return std::move(login).error();
    }
    // Handshake and login run under the connect limit; the limit for ordinary calls starts only
    // once the session is ready.
    libssh2_session_set_timeout(session.get(), static_cast<long>(timeouts.call.count()));
    return session;
}

// A direct session to host:port.
Result<SshSession> make_ssh_session(const std::string& host, std::uint16_t port,
                                    const std::string& user, const std::string& auth_type,
                                    const std::optional<std::string>& password,
                                    const std::optional<std::string>& key_path,
                                    const SessionTimeouts& timeouts) {
    auto socket = connect_tcp(host, port, timeouts.connect);
    if (!socket) return fail(with_detail(ssh_texts::connect_failed, socket.error().message()));
    return establish(std::move(*socket), host, port, user, auth_type, password, key_path, timeouts);
}

// Text of nothing but white space counts as absent: " gate " gives "gate", "   " gives nothing.
std::optional<std::string> trimmed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto t = trim_white_space(*text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

}  // namespace

// The host is checked first, so when both are missing the error names the host. A missing port
// becomes 22.
Result<TunnelEndpoint> require_tunnel_endpoint(const std::optional<std::string>& tunnel_host,
                                               std::optional<std::uint16_t> tunnel_port,
                                               const std::optional<std::string>& tunnel_user) {
    auto host = trimmed(tunnel_host);
    if (!host) return fail(ssh_texts::tunnel_host_required);
    auto user = trimmed(tunnel_user);
    if (!user) return fail(ssh_texts::tunnel_user_required);
    return TunnelEndpoint{std::move(*host), tunnel_port.value_or(22), std::move(*user)};
}

Result<SshSession> make_ssh_session_with_optional_tunnel(const ConnectionSettings& s,
                                                         const SessionTimeouts& timeouts) {
    if (!s.tunnel_enabled) {
        return make_ssh_session(s.host, s.port, s.user, s.auth_type, s.password, s.key_path,
                                timeouts);
    }
    auto endpoint = require_tunnel_endpoint(s.tunnel_host, s.tunnel_port, s.tunnel_user);
    if (!endpoint) return std::move(endpoint).error();

    // The jump host has its own login settings; without a tunnel_auth_type the password is used.
    auto jump = make_ssh_session(endpoint->host, endpoint->port, endpoint->user,
                                 s.tunnel_auth_type.value_or("password"), s.tunnel_password,
                                 s.tunnel_key_path, timeouts);
    if (!jump) return fail(with_detail(ssh_texts::tunnel_failed, jump.error().message()));

    // A connected pair instead of a listener on 127.0.0.1: nothing else can connect to it.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return fail(with_detail(ssh_texts::local_tunnel_failed, os_error_text(errno)));
    }
    // Each end gets exactly one owner: this one stays with the session to the server, the other
    // goes to the forwarder.
    UniqueFd ours(ends[0]);
    // Must start before establish, whose handshake waits for bytes that only the forwarder carries
    // to the server and back. The jump session now belongs to the forwarder.
    start_sftp_tunnel_forward(UniqueFd(ends[1]), std::move(*jump), s.host, s.port);
    // Although the socket is local, the real server's host and port are passed, so its key is
    // checked under its own name.
    return establish(std::move(ours), s.host, s.port, s.user, s.auth_type, s.password, s.key_path,
                     timeouts);
}

}  // namespace tc
