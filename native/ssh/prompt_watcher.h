// Answers the SSH client's password prompts with the stored passwords, one per prompt, in the
// order the prompts come (the jump host's first).
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace tc {

class PromptWatcher {
  public:
    static constexpr std::size_t kWindowBytes = 256;

    explicit PromptWatcher(std::deque<std::string> passwords) : passwords_(std::move(passwords)) {}

    // Once every password is used nothing is watched any more.
    bool watching() const { return !passwords_.empty(); }

    // Takes text the terminal printed. When the last 256 bytes seen contain a prompt, gives the
    // next password followed by a line feed, to be typed into the terminal.
    std::optional<std::string> feed(std::string_view text);

  private:
    std::deque<std::string> passwords_;
    std::string window_;
};

}  // namespace tc
