#include "error_text.h"

#include <cstring>

namespace tc {

std::string os_error_text(int errnum) {
    char buf[256];
    // The GNU strerror_r returns the text, which may or may not live in buf.
    const char* text = strerror_r(errnum, buf, sizeof buf);
    return std::string(text) + " (os error " + std::to_string(errnum) + ")";
}

std::string with_detail(std::string_view prefix, std::string_view detail) {
    std::string out(prefix);
    out += ": ";
    out += detail;
    return out;
}

}  // namespace tc
