// The page's access to local files: home folder, folder creation and removal, opening with the
// default application, and whole-file reads and writes. Paths are used exactly as sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

namespace tc {

// Whole-file reads answer the page in one reply of JSON: a file larger than this fails with the
// system's "File too large" instead of taking the process's memory with it (a byte costs about
// twenty as a JSON number, before the reply is even written out).
inline constexpr std::size_t kMaxWholeFileRead = 64u << 20;

// HOME, or "/" when it is not set or not UTF-8.
Result<std::string> local_home();

// With `is_dir` the folder and everything in it (links inside are removed, never followed); a
// path that is not a folder itself fails, except a link, which is removed itself either way.
// Without, the single file; a folder fails. Stops at the first failure, leaving what was not
// removed yet.
Status local_delete(std::string path, bool is_dir);

// The folder and every missing parent, mode 0777 less the umask. An existing folder is fine.
Status local_mkdir_all(std::string path);

Status open_local_path(std::string path);

// Failures read "파일 읽기 실패: <system text>".
Result<std::vector<std::uint8_t>> read_local_file(std::string path);

// Fails when the content is not UTF-8.
Result<std::string> read_text_file(std::string path);

// Creates or truncates the file; its folder must exist. The file is left readable and writable
// by its owner only, also when it existed: what the page writes is the catalogue backup, whose
// format holds the passwords in clear.
Status write_text_file(std::string path, std::string content);

}  // namespace tc
