/*
 * Turns OpenSSL's error queue into one message.
 */
#include "catalogue/openssl_text.h"

#include <openssl/err.h>

namespace tc {

std::string openssl_error_text() {
    const unsigned long code = ERR_get_error();
    // Entries left queued would be blamed for a later failure.
    ERR_clear_error();
    if (code == 0) return "OpenSSL failed without a reason";
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

}  // namespace tc
