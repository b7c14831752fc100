// Every text of the terminal side that reaches the page, built in one place: the pseudo-terminal,
// the programs started in it or beside it, the password helper and the session logs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tc::terminal_texts {

// The pseudo-terminal facility.
std::string pty_open_failed(int errnum);
std::string program_start_failed(std::string_view program, int errnum);
std::string pty_resize_failed(int errnum);

// The password helper's socket or folder could not be made.
std::string askpass_failed(int errnum);

// Session logs: a log file or its folder could not be made; a style that is neither "plain"
// nor "raw".
std::string log_failed(std::string_view path, std::string_view detail);
inline constexpr char log_style_unknown[] = "세션 기록 방식은 \"plain\" 또는 \"raw\"여야 합니다.";

// A paste larger than what a terminal holds waiting for a program that does not read.
std::string input_queue_full(std::size_t limit_bytes);

}  // namespace tc::terminal_texts
