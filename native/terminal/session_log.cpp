/*
 * Terminal output enters through SessionLog::write(), which hands it to the file unchanged or
 * first passes it through PlainText, a state machine whose state lasts from one call to the next.
 * create() claims an unused file name, and log_folder_name() makes the folder name. Nothing here
 * locks, so calls on one log must not overlap.
 */
#include "terminal/session_log.h"

#include <fcntl.h>

#include <cerrno>
#include <ctime>

#include "common/error_text.h"
#include "terminal/terminal_texts.h"

namespace tc {
namespace {

constexpr char ESC = '\x1b';
constexpr char BEL = '\x07';
constexpr std::size_t kFolderNameMax = 100;

std::string local_time(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char buf[64];
    // strftime gives the length without the terminator, and 0 when the result does not fit, which
    // yields an empty string.
    return std::string(buf, std::strftime(buf, sizeof buf, format, &parts));
}

}  // namespace

void PlainText::append(std::string_view in, std::string& out, std::string_view stamp) {
    for (const char c : in) {
        const auto u = static_cast<unsigned char>(c);
        switch (state_) {
            case State::text:
                if (c == ESC) {
                    state_ = State::escape;
                } else if (c == '\n') {
                    out += '\n';
                    line_start_ = true;
                } else if (c == '\t' || (u >= 0x20 && u != 0x7f)) {
                    // The stamp waits for the first character kept on a line, so empty lines get
                    // none: with the stamp "T ", "a\n\nb" becomes "T a\n\nT b".
                    if (line_start_) out += stamp;
                    line_start_ = false;
                    out += c;
                }
                // Every other control character (carriage return, bell, backspace) moves or
                // sounds; none is text.
                break;
            case State::escape:
                if (c == '[')
                    state_ = State::csi;
                else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_')
                    state_ = State::string;
                // Intermediate bytes (such as the "(" of a character set choice) wait for the
                // final.
                else if (u < 0x20 || u > 0x2f)
                    state_ = State::text;
                break;
            case State::csi:
                // In ESC "[31mred", "3" and "1" lie below 0x40 and are dropped, "m" ends the
                // sequence, and "red" is kept.
                if (u >= 0x40 && u <= 0x7e) state_ = State::text;
                break;
            case State::string:
                if (c == BEL)
                    state_ = State::text;
                else if (c == ESC)
                    state_ = State::string_escape;
                break;
            case State::string_escape:
                // Only a backslash right after ESC ends the string; having a state for this lets
                // the two bytes arrive in separate pieces.
                state_ = c == '\\' ? State::text : State::string;
                break;
        }
    }
}

Result<std::unique_ptr<SessionLog>> SessionLog::create(const std::filesystem::path& folder,
                                                       LogStyle style) {
    // Two sessions of one server may start within the same second.
    const std::string base = local_time("%Y-%m-%d_%H%M%S");
    // The first try has no number, later ones end in _2 up to _99. O_EXCL makes a taken name fail
    // with EEXIST instead of opening another session's log.
    for (int n = 1; n < 100; ++n) {
        auto path = folder / (n == 1 ? base + ".log" : base + "_" + std::to_string(n) + ".log");
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0)
            return Error::text(terminal_texts::log_failed(path.string(), os_error_text(errno)));
        std::FILE* file = ::fdopen(fd, "w");
        if (!file) {
            // close() may change errno, so the reason is saved first.
            const int err = errno;
            ::close(fd);
            return Error::text(terminal_texts::log_failed(path.string(), os_error_text(err)));
        }
        return std::make_unique<SessionLog>(file, std::move(path), style);
    }
    return Error::text(terminal_texts::log_failed(folder.string(), os_error_text(EEXIST)));
}

void SessionLog::write(std::string_view text) {
    if (!style_.plain) {
        std::fwrite(text.data(), 1, text.size(), file_.get());
    } else {
        cleaned_.clear();
        // Taken once per call, so all lines begun in one piece of output carry the same time.
        const std::string stamp = style_.timestamps ? local_time("[%Y-%m-%d %H:%M:%S] ") : "";
        plain_.append(text, cleaned_, stamp);
        std::fwrite(cleaned_.data(), 1, cleaned_.size(), file_.get());
    }
    std::fflush(file_.get());
}

std::string log_folder_name(std::string_view server_name) {
    std::string name;
    for (const char c : server_name) {
        const auto u = static_cast<unsigned char>(c);
        name += (c == '/' || u < 0x20 || u == 0x7f) ? '_' : c;
    }
    if (name.size() > kFolderNameMax) {
        // name[cut] is the first byte to go. If a three-byte character fills bytes 99 to 101,
        // name[100] is a continuation byte, cut steps back to 99, and the character is dropped
        // whole.
        std::size_t cut = kFolderNameMax;
        // Back to the start of a UTF-8 character.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) --cut;
        name.resize(cut);
    }
    // Without this case ".." would become "_." below; a lone "." does become "_" there.
    if (name.empty() || name == "..") return "_";
    if (name.front() == '.') name.front() = '_';
    return name;
}

}  // namespace tc
