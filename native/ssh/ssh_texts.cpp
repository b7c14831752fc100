/*
 * Builds the error texts that carry a value, such as a libssh2 code, a server name, a path or a
 * line number. The functions share no state and return a new string, so the views passed in need
 * to live only for the call. The host-key refusals and the unreadable-file text hand a fixed
 * Korean heading and the specifics to with_detail; the texts about a bad line or a nested Include
 * start with the path instead.
 */
#include "ssh/ssh_texts.h"

#include "common/error_text.h"

namespace tc::ssh_texts {

// Code -18 with "denied" gives "[Session(-18)] denied"; an empty message still leaves the code
// readable.
std::string session_error(int code, std::string_view message) {
    std::string out = "[Session(" + std::to_string(code) + ")] ";
    out += message;
    return out;
}

std::string session_error(LIBSSH2_SESSION* session) {
    char* message = nullptr;
    int length = 0;
    // The final 0 leaves the buffer with the session: it must not be freed here, and the text is
    // copied before a later call can replace it.
    const int code = libssh2_session_last_error(session, &message, &length, 0);
    return session_error(code, std::string_view(message ? message : "", message ? length : 0));
}

std::string host_key_changed(std::string_view known_name, std::string_view file) {
    return with_detail("호스트 키 불일치",
                       std::string(known_name) + " 서버의 호스트 키가 " + std::string(file) +
                           "에 기록된 키와 다릅니다. 서버 키가 바뀌었거나 다른 서버에 "
                           "연결되었습니다.");
}

std::string host_key_revoked(std::string_view known_name, std::string_view file) {
    return with_detail("폐기된 호스트 키",
                       std::string(known_name) + " 서버의 호스트 키는 " + std::string(file) +
                           "에 폐기된 키(@revoked)로 표시되어 있어 연결하지 않습니다.");
}

std::string host_key_only_rsa(std::string_view known_name, std::string_view file) {
    return with_detail(
        "호스트 키 확인 실패",
        std::string(file) + "에는 " + std::string(known_name) +
            " 서버의 RSA 호스트 키만 기록되어 있습니다. 파일 연결은 RSA 호스트 키를 SHA-1 "
            "서명(ssh-rsa)으로만 확인할 수 있는데 OpenSSH 8.8 이상 서버는 이를 제공하지 "
            "않습니다. 이 서버의 ed25519 또는 ECDSA 호스트 키를 known_hosts에 추가하세요.");
}

std::string host_key_unsupported(std::string_view known_name) {
    return with_detail(
        "호스트 키 확인 실패",
        std::string(known_name) + " 서버가 지원하지 않는 종류의 호스트 키를 보냈습니다.");
}

std::string config_file_unreadable(std::string_view path, int errnum) {
    // The error number comes as a parameter, so building the text cannot change which error is
    // reported.
    return with_detail("SSH 설정 파일을 읽을 수 없습니다",
                       std::string(path) + ": " + os_error_text(errnum));
}

std::string config_line_unreadable(std::string_view path, int line) {
    return std::string(path) + " " + std::to_string(line) +
           "번째 줄: 따옴표가 닫히지 않아 읽지 않았습니다.";
}

std::string config_include_too_deep(std::string_view path) {
    return std::string(path) + ": Include가 너무 깊게 중첩되어 더 읽지 않았습니다.";
}

}  // namespace tc::ssh_texts
