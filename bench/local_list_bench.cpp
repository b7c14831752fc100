// `local_list` of a folder with 20,000 entries through the bridge (request text in, reply text
// out, the real command table), beside `ls -la` of the same folder in the same run.
//
//   build/bench/local_list_bench [entries] [runs]
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/bridge.h"
#include "host/command_table.h"
#include "host/executor.h"
#include "host/managed_state.h"

// Handed to posix_spawnp() so that `ls` runs with this process's own environment, locale included.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Sorts its own copy and needs at least one value. Of 7 values it takes the fourth; of an even
// number, the upper of the middle two.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A folder as a user's might be: mostly files of assorted sizes and names, some folders, links
// and hidden entries.
fs::path make_folder(int entries) {
    // mkdtemp() writes the real name over the X's, so `pattern` must be a writable string and
    // holds the folder's path afterwards.
    std::string pattern = (fs::temp_directory_path() / "tc-bench-list-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const fs::path dir = pattern;
    for (int i = 0; i < entries; ++i) {
        // Multiples of 7 are tested first, so 35 becomes "Report_35". The Korean prefix puts
        // multi-byte UTF-8 names in the listing.
        const char* prefix = i % 7 == 0 ? "Report_" : i % 5 == 0 ? "사진_" : "file-";
        const std::string name = prefix + std::to_string(i);
        // No number meets two of these tests, so their order does not matter. 20,000 entries give
        // 1,000 folders, 400 links, 200 empty hidden files and 18,400 ordinary files.
        if (i % 20 == 0) {
            fs::create_directory(dir / (name + ".d"));
        } else if (i % 50 == 1) {
            // Every link points to the file made for i = 2. The first link, at i = 1, is made
            // before it, which works because a symlink's target need not exist yet.
            fs::create_symlink(dir / "file-2.txt", dir / (name + ".lnk"));
        } else if (i % 100 == 3) {
            std::ofstream(dir / ("." + name));
        } else {
            // Sizes run from 0 to 511 bytes: file-1004.txt gets 492.
            std::ofstream(dir / (name + ".txt")) << std::string(static_cast<size_t>(i % 512), 'x');
        }
    }
    return dir;
}

// Measures from just before the spawn until `ls` has exited, so process start is part of the
// figure. The output goes to /dev/null, which leaves out the cost of a terminal or a reader.
double time_ls(const fs::path& dir) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string path = dir.string();
    char* argv[] = {const_cast<char*>("ls"), const_cast<char*>("-la"),
                    const_cast<char*>(path.c_str()), nullptr};
    // The file actions and arguments are ready by now, so their preparation is not timed.
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ls", &actions, nullptr, argv, environ) != 0) {
        std::perror("ls");
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int entries = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    const fs::path dir = make_folder(entries);

    tc::ManagedState state;
    tc::Executor executor(1);
    tc::Bridge bridge(tc::command_table(), state, executor);
    // Built once, outside the clock; going through the JSON writer also escapes the folder's path
    // properly.
    const std::string request = tc::to_text(
        tc::json{{"invoke", "local_list"}, {"id", 1}, {"args", {{"path", dir.string()}}}});

    std::vector<double> bridge_ms, ls_ms;
    size_t reply_bytes = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        std::string reply;
        // The reply is used as soon as handle() returns, with no turn of a main loop, so this
        // relies on the command answering within the call. A later answer would leave `reply`
        // empty and fail the check below.
        bridge.handle(request, 1, [&](std::string r) { reply = std::move(r); });
        bridge_ms.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        reply_bytes = reply.size();
        // A successful listing carries an array under "ok"; anything else ends the run, so a quick
        // error is never counted as a fast listing.
        if (reply.find("\"ok\":[") == std::string::npos) {
            std::fprintf(stderr, "local_list failed: %.200s\n", reply.c_str());
            return 1;
        }
        // Taken in turn with the bridge, so a change in the machine's load during the run falls on
        // both figures.
        ls_ms.push_back(time_ls(dir));
    }
    fs::remove_all(dir);

    const double ours = median(bridge_ms), theirs = median(ls_ms);
    std::printf("local_list of %d entries, median of %d runs\n", entries, runs);
    std::printf("  through the bridge: %8.1f ms  (reply %zu bytes)\n", ours, reply_bytes);
    std::printf("  ls -la:             %8.1f ms\n", theirs);
    // The ratio of the two medians, not the median of each run's ratio.
    std::printf("  ratio:              %8.2fx  (target within 3x)\n", ours / theirs);
    return 0;
}
