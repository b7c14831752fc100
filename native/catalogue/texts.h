// Every text of the catalogue's own that reaches the page or start-up, in one place. The database's
// failures are reported with SQLite's own text (sqlite_error_text); these are the rest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tc::texts {

// db_update_server and db_update_service without an id.
inline constexpr char missing_id[] = "missing id";

// The two refusals of db_move_group.
inline constexpr char group_own_parent[] = "자기 자신을 상위 그룹으로 지정할 수 없습니다.";
inline constexpr char group_under_descendant[] = "하위 그룹으로 이동할 수 없습니다.";

// Saves the page shows in its dialogs: a name another group has, a group deleted meanwhile.
std::string group_name_taken(std::string_view name);
inline constexpr char group_gone[] = "선택한 그룹이 더 이상 없습니다. 다른 그룹을 고르세요.";

// What a record's field must be, in the words of the bridge's refusals ("... must be an object
// whose \"host\" is <this>"). Host and user names reach the SSH client's command line; key paths,
// its options.
inline constexpr char rule_name[] =
    "a name that does not start with \"-\" and holds no white space or control characters";
inline constexpr char rule_port[] = "an integer from 1 to 65535";
inline constexpr char rule_key_path[] = "a path without control characters";
inline constexpr char rule_session_log[] = "\"off\", \"plain\" or \"raw\"";

// A restore that changed nothing: the mode it does not know, or the entries it refused, one line
// each ("서버 2 \"web\": must be ...").
std::string restore_mode_unknown(std::string_view mode);
std::string restore_refused(const std::vector<std::string>& lines);
std::string restore_entry_refused(std::string_view kind, std::size_t number, std::string_view name,
                                  std::string_view why);
inline constexpr char restore_kind_group[] = "그룹";
inline constexpr char restore_kind_server[] = "서버";
inline constexpr char restore_group_not_object[] =
    "an object with a \"name\" text and optional integer \"id\" and \"parent_id\"";

// Sealed backups.
inline constexpr char backup_not_envelope[] = "암호화된 백업 파일의 형식이 올바르지 않습니다.";
std::string backup_unsupported(std::string_view what);
inline constexpr char backup_wrong_passphrase[] = "백업 암호가 맞지 않거나 파일이 손상되었습니다.";
inline constexpr char backup_empty_passphrase[] = "백업 암호가 비어 있습니다.";
std::string backup_crypto_failed(std::string_view detail);
// Any change to a catalogue that could only be opened read-only.
inline constexpr char catalogue_read_only[] =
    "카탈로그 파일에 쓸 수 없어 읽기 전용으로 열려 있습니다. 변경 내용을 저장할 수 없습니다.";

// An existing catalogue file that fails its integrity check.
std::string catalogue_damaged(std::string_view first_problem);

// The seed found no "Local" group right after making sure it exists.
inline constexpr char seed_group_missing[] = "the group \"Local\" could not be read back";

// A stored value that does not fit the record it is read into.
std::string column_out_of_range(std::string_view column, std::int64_t value);
std::string column_wrong_type(std::string_view column, std::string_view found);
std::string column_null(std::string_view column);
std::string related_names_unreadable(std::string_view detail);

// A protected credential that does not decrypt under the key, or the key that cannot be had.
std::string credential_unreadable(std::string_view why);
std::string credential_key_unavailable(std::string_view why);
std::string credential_unprotectable(std::string_view why);
inline constexpr char credential_not_base64[] = "the stored value is not base64 text";
inline constexpr char credential_too_short[] = "the stored value is too short";
inline constexpr char credential_mismatch[] =
    "it was protected with another key, or the stored value is damaged";

// Where the key comes from.
std::string secret_service_silent(long long limit_ms);
inline constexpr char secret_service_refused[] = "the Secret Service did not store the key";
std::string key_file_problem(std::string_view path, std::string_view detail);
inline constexpr char key_file_wrong_size[] = "the key file does not hold a 32-byte key";
std::string key_not_found(std::string_view why);
inline constexpr char secret_service_has_no_key[] =
    "the Secret Service has no key for this catalogue";
inline constexpr char no_random_bytes[] = "the system gave no random bytes";
inline constexpr char stored_key_malformed[] = "the key in the Secret Service is not a 32-byte key";

}  // namespace tc::texts
