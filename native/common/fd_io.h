// Whole reads and writes on a descriptor, through interruptions and short transfers.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace tc {

// Appends everything `fd` gives to `out` until its end. 0 at the end; else the errno that stopped
// the read (what came before it stays in `out`), or EFBIG once `out` would hold more than `limit`
// bytes.
int read_all(int fd, std::string& out, std::size_t limit = std::numeric_limits<std::size_t>::max());

// Writes every byte of `bytes`. 0 when all are written; else the errno that stopped it, or EIO
// when the system wrote nothing without saying why.
int write_all(int fd, std::string_view bytes);

}  // namespace tc
