// Every text of the SFTP side that reaches the page, built in one place: the round-trip texts,
// libssh2's "[SFTP(2)] message" form for statuses the server returned, and the transfer prefix.
#pragma once

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <string>
#include <string_view>

namespace tc::sftp_texts {

// The round trip between a command and a connection's worker.
inline constexpr char not_connected[] = "SFTP 미연결";
inline constexpr char send_closed[] = "sending on a closed channel";
inline constexpr char receive_closed[] = "receiving on a closed channel";
// The connection thread ended without saying whether the session was made.
inline constexpr char connect_closed[] = "channel closed";

// A transfer the page cancelled.
inline constexpr char transfer_cancelled[] = "전송을 취소했습니다";

// An upload whose remote target is a folder: "폴더를 파일로 바꿀 수 없습니다: <path>".
std::string upload_onto_folder(std::string_view path);

// The last error of `session`: "[SFTP(<status>)] <message>" when the server answered with a
// status (libssh2 reports those as LIBSSH2_ERROR_SFTP_PROTOCOL), else "[Session(<code>)] ...".
std::string library_error(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp);

// A local file an upload reads cannot be opened: "파일 읽기 실패: <os text>".
std::string upload_source_failed(int errnum);

// A name for the downloads folder that would leave it: "허용되지 않는 파일 이름: <name>".
std::string download_name_refused(std::string_view name);

}  // namespace tc::sftp_texts
