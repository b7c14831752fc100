// The pseudo-terminal facility: a controlling side, and programs started on its terminal side.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/unique_fd.h"
#include "ssh/child_process.h"
#include "ssh/output_credit.h"

namespace tc {

struct TerminalProgram {
    std::string program;            // looked up in PATH unless it contains a slash
    std::vector<std::string> args;  // after the program's own name
};

// The controlling side. One session's entry (keystrokes, resizes) and its reader thread
// (output, password answers) share it; closing it, when both have let go, hangs the terminal
// up.
class PtyMaster {
  public:
    // A new pseudo-terminal of rows × cols characters.
    static Result<std::shared_ptr<PtyMaster>> open(std::uint16_t cols, std::uint16_t rows);

    PtyMaster(UniqueFd fd, std::string terminal_path)
        : fd_(std::move(fd)), terminal_path_(std::move(terminal_path)) {}

    // Non-blocking; readers wait with poll().
    int fd() const { return fd_.get(); }

    Status resize(std::uint16_t cols, std::uint16_t rows);

    // Writes every byte, under the writer lock, so keystrokes and password answers never
    // interleave. While the terminal does not take the bytes in, `credit` (may be null) is told
    // so (see OutputCredit::writer_blocked).
    Status write_all(std::string_view bytes, OutputCredit* credit);

    // Starts `program` in a new session whose controlling terminal, standard input, output and
    // error are the terminal side; in the user's home folder; with our environment plus
    // TERM=xterm-256color; with default signal handling and no other open descriptors.
    Result<std::shared_ptr<ChildProcess>> spawn(const TerminalProgram& program) const;

  private:
    UniqueFd fd_;
    std::string terminal_path_;
    std::mutex write_m_;
};

}  // namespace tc
