#include "ssh/ssh_config_file.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "common/fd_io.h"
#include "common/unique_fd.h"
#include "ssh/host_pattern.h"
#include "ssh/ssh_texts.h"

namespace tc {
namespace {

// The client's own limit on nested includes.
constexpr int kMaxIncludeDepth = 16;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

struct GlobOwner {
    glob_t matches{};
    GlobOwner() = default;
    GlobOwner(const GlobOwner&) = delete;
    GlobOwner& operator=(const GlobOwner&) = delete;
    ~GlobOwner() { globfree(&matches); }
};

struct Words {
    std::string keyword;
    std::vector<std::string> args;
};

// The arguments after the keyword: split at blanks outside quotes; a quote of either kind runs
// to the next one of the same kind; a backslash keeps a following quote, backslash or (outside
// quotes) blank as it is; a '#' where a word would begin ends the line. Nothing when a quote is
// left open.
std::optional<std::vector<std::string>> split_args(std::string_view s) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ' || s[i] == '\t') {
            ++i;
            continue;
        }
        if (s[i] == '#') break;
        std::string arg;
        char quote = 0;
        for (; i < s.size(); ++i) {
            const char c = s[i];
            const char next = i + 1 < s.size() ? s[i + 1] : 0;
            if (c == '\\' &&
                (next == '\'' || next == '"' || next == '\\' || (quote == 0 && next == ' '))) {
                arg += next;
                ++i;
            } else if (quote == 0 && (c == ' ' || c == '\t')) {
                break;
            } else if (quote == 0 && (c == '"' || c == '\'')) {
                quote = c;
            } else if (quote != 0 && c == quote) {
                quote = 0;
            } else {
                arg += c;
            }
        }
        if (quote != 0) return std::nullopt;
        args.push_back(std::move(arg));
    }
    return args;
}

// The keyword runs to the first blank or '='; one '=' with blanks around it may stand between
// it and the arguments. Blank and comment lines give an empty keyword.
std::optional<Words> split_line(std::string_view line) {
    while (!line.empty() && (is_space(line.back()) || line.back() == '\f')) line.remove_suffix(1);
    std::size_t i = 0;
    while (i < line.size() && is_space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i]) && line[i] != '=') ++i;
    Words words{std::string(line.substr(start, i - start)), {}};
    if (words.keyword.empty() || words.keyword.starts_with('#')) return Words{};
    while (i < line.size() && is_space(line[i])) ++i;
    if (i < line.size() && line[i] == '=') ++i;
    while (i < line.size() && is_space(line[i])) ++i;
    auto args = split_args(line.substr(i));
    if (!args) return std::nullopt;
    words.args = std::move(*args);
    return words;
}

// A configuration is a few kilobytes; an Include glob that strays into other files must not
// pull them whole into memory.
constexpr off_t kMaxConfigFile = 1 << 20;

// The whole file, or the errno of the failure (ENOENT for a missing file). Only regular files
// are read: opening without blocking and checking first keeps a FIFO that a glob matched from
// stopping the reader.
Result<std::string> read_whole_file(const std::string& path, int& errnum) {
    auto failed = [&](int e) {
        errnum = e;
        return fail(ssh_texts::config_file_unreadable(path, e));
    };
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return failed(errno);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) return failed(errno);
    if (S_ISDIR(st.st_mode)) return failed(EISDIR);
    if (!S_ISREG(st.st_mode)) return failed(EINVAL);
    if (st.st_size > kMaxConfigFile) return failed(EFBIG);
    std::string text;
    if (const int err = read_all(fd.get(), text, kMaxConfigFile); err != 0) return failed(err);
    return text;
}

class Reader {
  public:
    explicit Reader(std::string home) : home_(std::move(home)) {}

    Status read(const std::string& path, const std::vector<std::vector<std::string>>& outer,
                int depth) {
        int errnum = 0;
        auto text = read_whole_file(path, errnum);
        if (!text) return errnum == ENOENT ? Status{} : Status{std::move(text).error()};
        std::optional<std::vector<std::string>> block;
        bool in_match = false;
        std::string_view rest = *text;
        for (int number = 1; !rest.empty(); ++number) {
            const auto end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            auto words = split_line(line);
            if (!words) {
                out_.problems.push_back(ssh_texts::config_line_unreadable(path, number));
                continue;
            }
            if (words->keyword.empty()) continue;
            const std::string key = ascii_lower(words->keyword);
            if (key == "host") {
                in_match = false;
                block = words->args;
                out_.lines.push_back({outer, std::move(words->keyword), std::move(words->args)});
                continue;
            }
            if (key == "match") {
                in_match = true;
                block.reset();
                continue;
            }
            if (in_match) continue;
            auto under = outer;
            if (block) under.push_back(*block);
            if (key == "include") {
                for (const auto& arg : words->args) include(arg, path, under, depth);
                continue;
            }
            out_.lines.push_back(
                {std::move(under), std::move(words->keyword), std::move(words->args)});
        }
        return {};
    }

    ConfigLines take() { return std::move(out_); }

  private:
    // The client anchors a relative path in ~/.ssh and reads the matches of a glob in name order.
    void include(const std::string& arg, const std::string& from,
                 const std::vector<std::vector<std::string>>& under, int depth) {
        if (depth + 1 > kMaxIncludeDepth) {
            out_.problems.push_back(ssh_texts::config_include_too_deep(from));
            return;
        }
        std::string pattern;
        if (arg == "~" || arg.starts_with("~/")) {
            pattern = home_ + arg.substr(1);
        } else if (arg.starts_with('/') || arg.starts_with('~')) {
            pattern = arg;
        } else {
            pattern = home_ + "/.ssh/" + arg;
        }
        GlobOwner found;
        if (glob(pattern.c_str(), GLOB_TILDE, nullptr, &found.matches) != 0) return;
        for (std::size_t i = 0; i < found.matches.gl_pathc; ++i) {
            const std::string path = found.matches.gl_pathv[i];
            if (auto read_ok = read(path, under, depth + 1); !read_ok) {
                out_.problems.push_back(read_ok.error().message());
            }
        }
    }

    std::string home_;
    ConfigLines out_;
};

}  // namespace

Result<ConfigLines> read_config_lines(const std::string& path, const std::string& home) {
    Reader reader(home);
    if (auto read_ok = reader.read(path, {}, 0); !read_ok) return std::move(read_ok).error();
    return reader.take();
}

}  // namespace tc
