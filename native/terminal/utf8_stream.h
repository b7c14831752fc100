// Decoding of terminal output, which arrives in reads that may end inside a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tc {

// Turns a stream of bytes into valid UTF-8 text by the rule of common/utf8.h. An incomplete
// sequence at the end of a piece is held back and completed by the next piece, so Korean text
// split between two reads arrives whole.
class Utf8Stream {
  public:
    std::string decode(std::string_view bytes);
    // The end of the stream: a held-back incomplete sequence becomes U+FFFD.
    std::string finish();

  private:
    std::string carry_;
};

// Length of valid UTF-8 text in UTF-16 code units, the length JavaScript gives the same string.
std::size_t utf16_length(std::string_view text);

}  // namespace tc
