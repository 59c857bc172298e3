#include "platform/ThreadName.h"

#include <pthread.h>

void NameProgramThread(std::thread& thread, const std::string& name) {
    constexpr size_t kLongestName = 15;
    const std::string full = (kProgramThreadPrefix + name).substr(0, kLongestName);
    // A name is a help, not a need: a thread that cannot be named runs all the same.
    (void)::pthread_setname_np(thread.native_handle(), full.c_str());
}
