#include "ssh/prompt_watcher.h"

#include <array>

namespace tc {
namespace {

constexpr std::array<std::string_view, 3> kPrompts = {"password:", "password for", "passphrase"};

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// ASCII lower case is enough: no character outside ASCII lower-cases to a letter of the three
// prompt words (only the Kelvin sign and the dotted capital I lower-case into ASCII, to "k" and
// "i").
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::optional<std::string> PromptWatcher::feed(std::string_view text) {
    if (passwords_.empty()) return std::nullopt;
    window_.append(text);
    if (window_.size() > kWindowBytes) {
        // Keep the last 256 bytes, moving the cut forward to a character boundary.
        std::size_t cut = window_.size() - kWindowBytes;
        while (cut < window_.size() && is_continuation(window_[cut])) ++cut;
        window_.erase(0, cut);
    }
    const std::string lowered = ascii_lower(window_);
    for (auto prompt : kPrompts) {
        if (lowered.find(prompt) != std::string::npos) {
            std::string answer = std::move(passwords_.front());
            passwords_.pop_front();
            answer.push_back('\n');
            window_.clear();
            return answer;
        }
    }
    return std::nullopt;
}

}  // namespace tc
