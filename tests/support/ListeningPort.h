#pragma once
// The UDP port a remote run of rtu-cli names on standard error once its server listens.

#include <string>

// 0 before the line is complete.
inline int ListeningPort(const std::string& err) {
    const std::string mark = "rtu-cli: listening on UDP port ";
    const size_t at = err.find(mark);
    if (at == std::string::npos || err.find('\n', at) == std::string::npos) return 0;
    return std::stoi(err.substr(at + mark.size()));
}
