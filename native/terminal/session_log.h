// A terminal's output kept in a file as it arrives: as plain text (escape sequences and control
// characters removed, each line optionally stamped with the time it began) or byte for byte as
// the terminal got it, which `cat` replays.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tc {

struct LogStyle {
    bool plain = true;
    bool timestamps = false;
};

// Turns terminal output into plain text, piece by piece: a sequence cut between two pieces is
// still recognised. `stamp` is put before the first character of every line.
class PlainText {
  public:
    void append(std::string_view in, std::string& out, std::string_view stamp);

  private:
    enum class State { text, escape, csi, string, string_escape };
    State state_ = State::text;
    bool line_start_ = true;
};

class SessionLog {
  public:
    // A new file in `folder`, which exists, named after the local time, 0600.
    static Result<std::unique_ptr<SessionLog>> create(const std::filesystem::path& folder,
                                                      LogStyle style);
    SessionLog(std::FILE* file, std::filesystem::path path, LogStyle style)
        : file_(file), path_(std::move(path)), style_(style) {}

    // Written through at once: a log is whole up to the last output even if the program dies.
    void write(std::string_view text);
    const std::filesystem::path& path() const { return path_; }

  private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    std::filesystem::path path_;
    LogStyle style_;
    PlainText plain_;
    std::string cleaned_;
};

// A server's name as one folder name: no "/", no control characters, not "." or "..", not
// hidden; at most 100 bytes, cut at a character boundary.
std::string log_folder_name(std::string_view server_name);

}  // namespace tc
