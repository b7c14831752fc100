// Names the calling thread (visible in top, gdb and crash reports). Linux keeps 15 characters.
#pragma once

#include <pthread.h>

#include <string>

namespace tc {

inline void name_this_thread(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace tc
