#include "catalogue/texts.h"

#include "common/error_text.h"

namespace tc::texts {

std::string column_out_of_range(std::string_view column, std::int64_t value) {
    return "stored value " + std::to_string(value) + " of column " + std::string(column) +
           " is out of range";
}

std::string column_wrong_type(std::string_view column, std::string_view found) {
    return "column " + std::string(column) + " holds " + std::string(found) +
           " where an integer belongs";
}

std::string column_null(std::string_view column) {
    return "column " + std::string(column) + " holds NULL where a value belongs";
}

std::string catalogue_damaged(std::string_view first_problem) {
    return with_detail("the integrity check failed", first_problem);
}

std::string related_names_unreadable(std::string_view detail) {
    return with_detail("related server names could not be read", detail);
}

std::string credential_unreadable(std::string_view why) {
    return with_detail("저장된 비밀번호를 복호화할 수 없습니다", why);
}

std::string credential_key_unavailable(std::string_view why) {
    return with_detail("비밀번호 암호화 키를 준비할 수 없습니다", why);
}

std::string credential_unprotectable(std::string_view why) {
    return with_detail("비밀번호를 암호화할 수 없습니다", why);
}

std::string secret_service_silent(long long limit_ms) {
    return "no Secret Service answered within " + std::to_string(limit_ms) + " ms";
}

std::string key_file_problem(std::string_view path, std::string_view detail) {
    return with_detail("key file " + std::string(path), detail);
}

std::string key_not_found(std::string_view why) {
    return with_detail(
        "the key of the passwords already stored was not found, and a new one would make them "
        "unreadable",
        why);
}

}  // namespace tc::texts
