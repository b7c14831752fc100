// Owners for what posix_spawn takes, shared by the programs this side starts: the SSH clients of
// the terminals and of the transfer connections.
#pragma once

#include <spawn.h>

#include <string>
#include <vector>

namespace tc {

struct FileActions {
    posix_spawn_file_actions_t a;
    FileActions() { posix_spawn_file_actions_init(&a); }
    ~FileActions() { posix_spawn_file_actions_destroy(&a); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
};

struct SpawnAttributes {
    posix_spawnattr_t a;
    SpawnAttributes() { posix_spawnattr_init(&a); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&a); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

// The argv or envp form of `texts`, valid while `texts` is unchanged.
inline std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace tc
