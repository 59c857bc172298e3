#pragma once
// Stations as a store keeps them, for fixtures.

#include "stations/StoredStation.h"

inline TStoredStation Station(const char* name, int link, const char* id, int address,
                              const char* group = "") {
    TStoredStation s;
    s.Name = name;
    s.LinkKind = link;
    s.PhoneNumber = id;
    s.RtuAddress = address;
    s.LoopsMask = 0x0003;
    s.Group = group;
    return s;
}
