#pragma once
// What every program answers to --help and --version, before it starts anything else.

#include <set>
#include <string>
#include <vector>

// "rtu-cli 14.04.01" and a line end: the first line is the program's name and version, as
// packaging tools read it.
std::string VersionText(const std::string& program);

enum class TInfoRequest { None, Help, Version };

// The first of "--help", "-h" and "--version" among the arguments after the program name; a
// word that is the value of one of valueOptions ("--data-dir DIR") does not count.
TInfoRequest InfoRequest(const std::vector<std::string>& args,
                         const std::set<std::string>& valueOptions);
