// Text that must reach the page as UTF-8 whatever bytes it came from (file names, paths, bodies
// of answers from the network, terminal output). One rule judges them all: a sequence is
// well-formed as the Unicode standard defines it (no overlong forms, no surrogates, nothing
// above U+10FFFF), and an invalid sequence is the longest start of a well-formed character that
// breaks off, or a single stray byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tc {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8, each invalid sequence replaced by one U+FFFD, so "\xE2\x82" becomes one
// U+FFFD and "\xFF\xFF" two.
std::string lossy_utf8(std::string_view bytes);

// Appends the bytes to `out` as lossy_utf8 gives them, except for a character they end in the
// middle of: that tail is left off and its length returned (0 when the bytes end on a whole
// character), for a reader whose next bytes may complete it.
std::size_t append_lossy_utf8(std::string& out, std::string_view bytes);

}  // namespace tc
