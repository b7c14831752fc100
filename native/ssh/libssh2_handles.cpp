#include "ssh/libssh2_handles.h"

#include <mutex>

namespace tc {

void ensure_libssh2_initialised() {
    // libssh2_init is not thread-safe and sessions are made on many threads.
    static std::once_flag once;
    std::call_once(once, [] { libssh2_init(0); });
}

}  // namespace tc
