// Starting the programs this side runs (the SSH clients of terminals, transfer connections and
// port forwards, and local shells): each in a session of its own, with default signal handling
// and only the descriptors it is given.
#pragma once

#include <spawn.h>

#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "terminal/child_process.h"

namespace tc {

// What becomes of the child's descriptors, set up by the caller; every descriptor from 3 up is
// closed after these.
struct FileActions {
    posix_spawn_file_actions_t a;
    FileActions() { posix_spawn_file_actions_init(&a); }
    ~FileActions() { posix_spawn_file_actions_destroy(&a); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
};

// Starts `program` (looked up on PATH) with `args`, in a new session, with this program's
// environment in which `env` entries ("NAME=value") take the place of any of the same name.
// Fails with terminal_texts::program_start_failed.
Result<std::shared_ptr<ChildProcess>> spawn_child(const std::string& program,
                                                  const std::vector<std::string>& args,
                                                  const std::vector<std::string>& env,
                                                  FileActions& actions);

}  // namespace tc
