// Running work on the main (user-interface) thread from any thread.
#pragma once

#include <functional>

namespace tc {

// Queues `fn` to run on the main loop, never inline, even when called from the main thread.
// The closure is destroyed whether or not it ever runs.
void post_to_main(std::function<void()> fn);

// Queues `fn` to run on the main loop after `delay_ms` milliseconds.
void post_to_main_after(unsigned delay_ms, std::function<void()> fn);

}  // namespace tc
