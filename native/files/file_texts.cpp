/*
 * Joins the fixed read-failure text with the system's own through with_detail().
 */
#include "files/file_texts.h"

#include "common/error_text.h"

namespace tc::file_texts {

std::string read_failed(std::string_view os_text) {
    return with_detail("파일 읽기 실패", os_text);
}

}  // namespace tc::file_texts
