// Every text of the SSH side that reaches the page, built in one place: the Korean texts of our
// own and libssh2's "[Session(-18)] message" form.
#pragma once

#include <libssh2.h>

#include <string>
#include <string_view>

namespace tc::ssh_texts {

// Jump-host settings that cannot name an endpoint.
inline constexpr char tunnel_host_required[] = "SSH 터널 호스트가 필요합니다.";
inline constexpr char tunnel_user_required[] = "SSH 터널 사용자명이 필요합니다.";

// Prefixes followed by ": " and the lower-level text (see with_detail).
inline constexpr char connect_failed[] = "연결 실패";
inline constexpr char handshake_failed[] = "핸드셰이크 실패";
inline constexpr char key_auth_failed[] = "키 인증 실패";
inline constexpr char password_auth_failed[] = "비밀번호 인증 실패";
inline constexpr char tunnel_failed[] = "터널 연결 실패";
inline constexpr char local_tunnel_failed[] = "로컬 터널 생성 실패";

inline constexpr char key_path_missing[] = "키 파일 경로 없음";
inline constexpr char not_authenticated[] = "SSH 인증 실패";

// libssh2's text for a session error: "[Session(<code>)] <message>".
std::string session_error(int code, std::string_view message);
// The same for the last error recorded on `session`.
std::string session_error(LIBSSH2_SESSION* session);

// Host-key refusals. `known_name` is the name the known-hosts files use ("host", or
// "[host]:port" for other ports than 22); `file` is the file whose line decided.
//
// The host's key differs from the one recorded for it, or is of a kind not recorded for it.
std::string host_key_changed(std::string_view known_name, std::string_view file);
// The host's key is listed as revoked ("@revoked"), whatever else lists it as known.
std::string host_key_revoked(std::string_view known_name, std::string_view file);
// The host is recorded with RSA keys only, and libssh2 verifies RSA host keys only with SHA-1
// signatures, which OpenSSH 8.8 and later no longer offer.
std::string host_key_only_rsa(std::string_view known_name, std::string_view file);
// The server offered a host key of a kind the known-hosts file cannot record.
std::string host_key_unsupported(std::string_view known_name);

// Appended to a refused key login when the key is RSA: libssh2 signs RSA keys only with SHA-1,
// which OpenSSH 8.8 and later refuse, and a bare "-18" does not tell the user why.
inline constexpr char rsa_key_hint[] =
    " (RSA 키는 SHA-1 서명만 사용할 수 있어 OpenSSH 8.8 이상 서버는 거부합니다. ed25519 또는 "
    "ECDSA 키를 사용하세요.)";

// Reading the user's client configuration for an import.
std::string config_file_unreadable(std::string_view path, int errnum);
std::string config_line_unreadable(std::string_view path, int line);
std::string config_include_too_deep(std::string_view path);
// A host entry whose values would reach the system client as options or split into several
// words is not offered for import.
inline constexpr char config_name_refused[] =
    "가져올 수 없음: 호스트 또는 사용자 이름이 '-'로 시작하거나 공백·제어 문자를 포함합니다.";
inline constexpr char config_key_path_refused[] =
    "가져올 수 없음: 키 파일 경로에 제어 문자가 있습니다.";

}  // namespace tc::ssh_texts
