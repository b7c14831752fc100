// The texts that reading and naming local files answer with, the same from the local pane and
// from the SFTP side.
#pragma once

#include <string>
#include <string_view>

namespace tc::file_texts {

// "파일 읽기 실패: <the operating system's text>".
std::string read_failed(std::string_view os_text);

// Text content that is not UTF-8.
inline constexpr char not_utf8[] = "stream did not contain valid UTF-8";

// No downloads folder can be named.
inline constexpr char unknown_path[] = "unknown path";

}  // namespace tc::file_texts
