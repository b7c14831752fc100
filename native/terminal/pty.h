// The pseudo-terminal facility: a controlling side, and programs started on its terminal side.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/unique_fd.h"
#include "terminal/child_process.h"

namespace tc {

struct TerminalProgram {
    std::string program;            // looked up in PATH unless it contains a slash
    std::vector<std::string> args;  // after the program's own name
    std::vector<std::string> env;   // "NAME=value" entries added to the environment
};

// The controlling side. One session's entry (resizes), its writer (keystrokes) and its reader
// thread (output) share it; closing it, when all have let go, hangs the terminal up.
class PtyMaster {
  public:
    // A new pseudo-terminal of rows × cols characters.
    static Result<std::shared_ptr<PtyMaster>> open(std::uint16_t cols, std::uint16_t rows);

    PtyMaster(UniqueFd fd, std::string terminal_path)
        : fd_(std::move(fd)), terminal_path_(std::move(terminal_path)) {}

    // Non-blocking; readers wait with poll().
    int fd() const { return fd_.get(); }

    Status resize(std::uint16_t cols, std::uint16_t rows);

    // Writes what the terminal takes in now, without waiting: the number of bytes written.
    Result<std::size_t> write_some(std::string_view bytes);
    // Waits until the terminal takes bytes in, or `stop_fd` is readable (then false).
    bool wait_writable(int stop_fd);

    // Starts `program` in a new session whose controlling terminal, standard input, output and
    // error are the terminal side; in the user's home folder; with our environment plus
    // TERM=xterm-256color and the program's own entries; with default signal handling and no other
    // open descriptors.
    Result<std::shared_ptr<ChildProcess>> spawn(const TerminalProgram& program) const;

  private:
    UniqueFd fd_;
    std::string terminal_path_;
};

}  // namespace tc
