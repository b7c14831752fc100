/*
 * Builds the page's error texts for the terminal side: an errno variant passes its number through
 * os_error_text and joins the result to a fixed sentence with with_detail, while log_failed takes
 * its detail ready made.
 */
#include "terminal/terminal_texts.h"

#include "common/error_text.h"

namespace tc::terminal_texts {

std::string pty_open_failed(int errnum) {
    return with_detail("Cannot open a pseudo-terminal", os_error_text(errnum));
}

std::string program_start_failed(std::string_view program, int errnum) {
    return with_detail("Cannot start " + std::string(program), os_error_text(errnum));
}

std::string pty_resize_failed(int errnum) {
    return with_detail("Cannot resize the terminal", os_error_text(errnum));
}

std::string askpass_failed(int errnum) {
    return with_detail("비밀번호 도우미를 준비할 수 없습니다", os_error_text(errnum));
}

std::string log_failed(std::string_view path, std::string_view detail) {
    return with_detail("세션 기록 파일을 만들 수 없습니다: " + std::string(path), detail);
}

// The shift rounds down to whole MiB: 4194304 bytes reads as 4, 1572864 as 1.
std::string input_queue_full(std::size_t limit_bytes) {
    return "입력이 너무 큽니다: 터미널이 아직 읽지 않은 입력과 합쳐 " +
           std::to_string(limit_bytes >> 20) + " MiB를 넘습니다. 붙여넣지 않았습니다.";
}

}  // namespace tc::terminal_texts
