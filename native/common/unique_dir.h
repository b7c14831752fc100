// Owner of one open directory stream: closed exactly once, movable, not copyable.
#pragma once

#include <dirent.h>

#include <memory>

namespace tc {

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

}  // namespace tc
