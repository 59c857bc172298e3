#pragma once
// The program's own threads, known by their names (NameProgramThread): the sanitizers' and
// libraries' helper threads come and go as they like and are not counted.

#include <dirent.h>

#include <fstream>
#include <string>

#include "platform/ThreadName.h"

inline int ProgramThreadCount() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name) && name.rfind(kProgramThreadPrefix, 0) == 0) ++count;
        }
        ::closedir(dir);
    }
    return count;
}
