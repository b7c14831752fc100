// Every error text built from a lower-level error lives here, one function per kind, so the
// wording stays identical wherever the same failure is reported.
#pragma once

#include <string>
#include <string_view>

namespace tc {

// "No such file or directory (os error 2)": the operating system's description and number.
std::string os_error_text(int errnum);

// A text of our own followed by a lower-level text: "<prefix>: <detail>".
std::string with_detail(std::string_view prefix, std::string_view detail);

}  // namespace tc
