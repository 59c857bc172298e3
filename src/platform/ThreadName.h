#pragma once
// The program's own threads carry names that begin with "rtu-", so that the system's tools
// (top -H, gdb) and the tests tell them from the threads of the libraries underneath.

#include <string>
#include <thread>

inline constexpr const char* kProgramThreadPrefix = "rtu-";

// Names a started thread "rtu-" + name, cut to the 15 bytes the kernel keeps. The name is in
// place when this returns.
void NameProgramThread(std::thread& thread, const std::string& name);
