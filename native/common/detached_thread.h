// Starts a named thread that nobody joins.
//
// The body runs behind a boundary that nothing thrown crosses. A thread that cannot be started
// at all stops the process: the callers have no way to go on without it (a terminal without its
// reader would never show output or end).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "common/thread_name.h"

namespace tc {

template <class F>
void start_detached_thread(std::string name, F&& body) {
    try {
        std::thread([name, body = std::forward<F>(body)]() mutable noexcept {
            name_this_thread(name);
            try {
                body();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "tidecrest: thread %s ended by: %s\n", name.c_str(), e.what());
            } catch (...) {
                std::fprintf(stderr, "tidecrest: thread %s ended by an exception\n", name.c_str());
            }
        }).detach();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "tidecrest: cannot start thread %s: %s\n", name.c_str(), e.what());
        std::abort();
    }
}

}  // namespace tc
