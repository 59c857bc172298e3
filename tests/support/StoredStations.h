#pragma once
// Stations as a store keeps them, for fixtures.

#include <string>

#include "stations/StoredStation.h"

inline TStoredStation Station(const std::string& name, int link, const char* id, int address,
                              const std::string& group = "") {
    TStoredStation s;
    s.Name = name;
    s.LinkKind = link;
    s.PhoneNumber = id;
    s.RtuAddress = address;
    s.LoopsMask = 0x0003;
    s.Group = group;
    return s;
}
