#include "desktop/passwd_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "common/fd_io.h"
#include "common/text_parse.h"
#include "common/unique_fd.h"
#include "common/utf8.h"

namespace tc {

PasswdNames PasswdNames::load(const char* file) {
    UniqueFd fd(::open(file, O_RDONLY | O_CLOEXEC));
    if (!fd) return {};
    std::string text;
    if (read_all(fd.get(), text) != 0) return {};
    // A stray non-UTF-8 byte (say in a comment field) spoils that line only, not every name.
    return parse(lossy_utf8(text));
}

PasswdNames PasswdNames::parse(std::string_view text) {
    PasswdNames out;
    for (std::string_view line : text_lines(text)) {
        const auto fields = split(line, ':');
        if (fields.size() <= 2) continue;
        if (auto uid = parse_decimal<std::uint32_t>(fields[2], /*plus_allowed=*/true)) {
            out.names_.try_emplace(*uid, fields[0]);  // the first line for an id wins
        }
    }
    return out;
}

std::string PasswdNames::owner(std::uint32_t uid) const {
    auto it = names_.find(uid);
    return it != names_.end() ? it->second : std::to_string(uid);
}

}  // namespace tc
