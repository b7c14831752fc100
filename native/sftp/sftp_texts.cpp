/*
 * Puts together the error texts that carry a detail: a fixed wording or a bracketed status code,
 * then the path, name or reason given. Local read failures and plain session errors are passed on
 * to the file and SSH text builders.
 */
#include "sftp/sftp_texts.h"

#include "common/error_text.h"
#include "files/file_texts.h"
#include "ssh/ssh_texts.h"

namespace tc::sftp_texts {

std::string library_error(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp) {
    // The SFTP status means something only while the session's last error is a protocol one;
    // otherwise the session's own error is the one to report.
    if (sftp && libssh2_session_last_errno(session) == LIBSSH2_ERROR_SFTP_PROTOCOL) {
        char* message = nullptr;
        int length = 0;
        // The final 0 leaves the message in libssh2's memory, so it is copied and not freed.
        libssh2_session_last_error(session, &message, &length, 0);
        std::string out = "[SFTP(" + std::to_string(libssh2_sftp_last_error(sftp)) + ")] ";
        out.append(message ? message : "", message ? static_cast<std::size_t>(length) : 0);
        return out;
    }
    return ssh_texts::session_error(session);
}

std::string link_dead_during(std::string_view detail) {
    return std::string(link_dead) + " (" + std::string(detail) + ")";
}

std::string upload_source_failed(int errnum) {
    return file_texts::read_failed(os_error_text(errnum));
}

std::string upload_onto_folder(std::string_view path) {
    return "폴더를 파일로 바꿀 수 없습니다: " + std::string(path);
}

std::string client_failed(std::string_view why) {
    return "전송 연결 실패: " + std::string(why);
}

std::string status_error(std::uint32_t code, std::string_view message) {
    return "[SFTP(" + std::to_string(code) + ")] " + std::string(message);
}

std::string download_name_refused(std::string_view name) {
    return "허용되지 않는 파일 이름: " + std::string(name);
}

}  // namespace tc::sftp_texts
