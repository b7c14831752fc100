/*
 * Builds the catalogue's messages that carry a run-time value; the fixed ones are constants in the
 * header. The functions keep no state and return strings that own copies of their arguments, so a
 * result outlives the views passed in. Messages that wrap a lower-level cause go through
 * with_detail, and the others are joined here. Values are inserted as they are, without escaping.
 */
#include "catalogue/texts.h"

#include "common/error_text.h"

namespace tc::texts {

std::string column_out_of_range(std::string_view column, std::int64_t value) {
    // The view is copied into a std::string because operator+ does not join a std::string and a
    // string_view.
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

std::string group_name_taken(std::string_view name) {
    return "같은 이름의 그룹이 이미 있습니다: \"" + std::string(name) + "\"";
}

std::string restore_mode_unknown(std::string_view mode) {
    return "복구 방식은 \"replace\" 또는 \"merge\"여야 합니다: \"" + std::string(mode) + "\"";
}

std::string restore_refused(const std::vector<std::string>& lines) {
    std::string text = "받아들일 수 없는 항목이 있어 아무것도 바꾸지 않았습니다.";
    // The newline goes before each entry, so the text never gains a trailing one; an empty list
    // leaves the heading alone.
    for (const auto& line : lines) text += "\n" + line;
    return text;
}

// `why` has to read on from "must be", as the rule_ constants do: "서버", 2, "web" and rule_port
// give `서버 2 "web": must be an integer from 1 to 65535`.
std::string restore_entry_refused(std::string_view kind, std::size_t number, std::string_view name,
                                  std::string_view why) {
    std::string text = std::string(kind) + " " + std::to_string(number);
    // An entry without a name is identified by kind and number alone, not by empty quotes.
    if (!name.empty()) text += " \"" + std::string(name) + "\"";
    return text + ": must be " + std::string(why);
}

std::string backup_unsupported(std::string_view what) {
    return "지원하지 않는 백업 암호화 방식입니다: " + std::string(what);
}

std::string backup_crypto_failed(std::string_view detail) {
    return with_detail("백업을 암호화하거나 풀 수 없습니다", detail);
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
    // The path belongs to the prefix, giving "key file <path>: <detail>".
    return with_detail("key file " + std::string(path), detail);
}

std::string key_not_found(std::string_view why) {
    return with_detail(
        "the key of the passwords already stored was not found, and a new one would make them "
        "unreadable",
        why);
}

}  // namespace tc::texts
