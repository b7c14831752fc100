#include "desktop/passwd_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "common/unique_fd.h"
#include "common/utf8.h"

namespace tc {
namespace {

// A decimal unsigned 32-bit number with an optional leading "+", nothing else.
bool parse_uid(std::string_view s, std::uint32_t* out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > 0xFFFFFFFFu) return false;
    }
    *out = static_cast<std::uint32_t>(v);
    return true;
}

}  // namespace

PasswdNames PasswdNames::load(const char* file) {
    UniqueFd fd(::open(file, O_RDONLY | O_CLOEXEC));
    if (!fd) return {};
    std::string text;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) return {};
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    // A stray non-UTF-8 byte (say in a comment field) spoils that line only, not every name.
    return parse(lossy_utf8(text));
}

PasswdNames PasswdNames::parse(std::string_view text) {
    PasswdNames out;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);

        std::vector<std::string_view> fields;
        for (std::size_t start = 0;;) {
            const std::size_t colon = line.find(':', start);
            fields.push_back(
                line.substr(start, colon == std::string_view::npos ? colon : colon - start));
            if (colon == std::string_view::npos) break;
            start = colon + 1;
        }
        std::uint32_t uid = 0;
        if (fields.size() > 2 && parse_uid(fields[2], &uid)) {
            out.names_.try_emplace(uid, fields[0]);  // the first line for an id wins
        }
    }
    return out;
}

std::string PasswdNames::owner(std::uint32_t uid) const {
    auto it = names_.find(uid);
    return it != names_.end() ? it->second : std::to_string(uid);
}

}  // namespace tc
