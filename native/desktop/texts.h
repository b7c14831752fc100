// The texts the desktop commands answer with, in one place.
#pragma once

#include <string>
#include <string_view>

namespace tc::desktop_texts {

// read_local_file: "파일 읽기 실패: <the operating system's text>".
std::string read_failed(std::string_view os_text);

// read_text_file on content that is not UTF-8.
inline constexpr char not_utf8[] = "stream did not contain valid UTF-8";

// No downloads folder can be named.
inline constexpr char unknown_path[] = "unknown path";

inline constexpr char manual_not_found[] = "사용자 매뉴얼 PDF 파일을 찾을 수 없습니다.";

}  // namespace tc::desktop_texts
