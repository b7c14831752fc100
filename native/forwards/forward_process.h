// Starting the SSH client of a forward: no terminal (the password helper is forced), standard
// input from /dev/null, standard output and error into one pipe that the forward's watcher reads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/unique_fd.h"
#include "terminal/child_process.h"

namespace tc {

struct ForwardProcess {
    std::shared_ptr<ChildProcess> child;
    UniqueFd output;  // non-blocking read end
};

// `env` entries ("NAME=value") are added to this program's environment. The client runs in a
// session of its own, so that a hang-up of ours reaches it only when sent on purpose.
Result<ForwardProcess> spawn_forward_client(const std::vector<std::string>& args,
                                            const std::vector<std::string>& env);

}  // namespace tc
