// The texts the desktop commands answer with, in one place; those of file reading are shared with
// the SFTP side in files/file_texts.h.
#pragma once

namespace tc::desktop_texts {

inline constexpr char manual_not_found[] = "사용자 매뉴얼 PDF 파일을 찾을 수 없습니다.";

}  // namespace tc::desktop_texts
