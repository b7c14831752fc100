// Every text of the SFTP side that reaches the page, built in one place: the round-trip texts,
// libssh2's "[SFTP(2)] message" form for statuses the server returned, and the transfer prefix.
#pragma once

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tc::sftp_texts {

// The round trip between a command and a connection's worker.
inline constexpr char not_connected[] = "SFTP 미연결";
// The connection thread ended without saying whether the session was made.
inline constexpr char connect_closed[] = "channel closed";

// A transfer the page cancelled.
inline constexpr char transfer_cancelled[] = "전송을 취소했습니다";
// One range of a transfer moved as two, stopped because the other failed; the other's failure
// is what the transfer reports.
inline constexpr char transfer_stopped[] = "다른 구간이 실패해 멈췄습니다";

// An upload whose remote target is a folder: "폴더를 파일로 바꿀 수 없습니다: <path>".
std::string upload_onto_folder(std::string_view path);

// The server stopped answering (or the link broke) and the connection was closed: what every
// command that was waiting or queued on it is told.
inline constexpr char link_dead[] = "서버가 응답하지 않아 SFTP 연결을 닫았습니다";
// The same for the command that was running when it happened, with libssh2's text of why:
// "<link_dead> (<detail>)".
std::string link_dead_during(std::string_view detail);

// The last error of `session`: "[SFTP(<status>)] <message>" when the server answered with a
// status (libssh2 reports those as LIBSSH2_ERROR_SFTP_PROTOCOL), else "[Session(<code>)] ...".
std::string library_error(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp);

// A local file an upload reads cannot be opened: "파일 읽기 실패: <os text>".
std::string upload_source_failed(int errnum);

// The transfer connection could not be opened: "전송 연결 실패: <why>", the SSH client's last
// words or the system's text.
std::string client_failed(std::string_view why);
// A reply the protocol does not allow.
inline constexpr char protocol_broken[] = "SFTP 응답이 올바르지 않습니다";
// Why a transfer connection was found dead, when its client said nothing.
inline constexpr char no_answer[] = "응답 시간 초과";
inline constexpr char link_closed[] = "연결이 끊어졌습니다";
// A status the server answered with, in the same form as library_error's: "[SFTP(<code>)]
// <message>".
std::string status_error(std::uint32_t code, std::string_view message);
// A name for the downloads folder that would leave it: "허용되지 않는 파일 이름: <name>".
std::string download_name_refused(std::string_view name);

}  // namespace tc::sftp_texts
