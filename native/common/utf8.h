// Text that must reach the page as UTF-8 whatever bytes it came from (file names, paths, bodies
// of answers from the network).
#pragma once

#include <string>
#include <string_view>

namespace tc {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8, each invalid sequence replaced by one U+FFFD. An invalid sequence is the
// longest start of a well-formed character that breaks off (or a single stray byte), the way
// the Unicode standard recommends, so "\xE2\x82" becomes one U+FFFD and "\xFF\xFF" two.
std::string lossy_utf8(std::string_view bytes);

}  // namespace tc
