#pragma once
// What the single-lamp pages show of the unit tables: lines of byte pairs (unit address,
// value) with the parts to colour, the count of the status reply and the faulty units.

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/ByteUtils.h"

enum class TMark { Navy, Red };

// Characters [Column, Column + 2) of line Line take the colour.
struct TMarkedSpan {
    int Line = 0;
    int Column = 0;
    TMark Mark = TMark::Navy;

    bool operator==(const TMarkedSpan&) const = default;
};

struct TMarkedText {
    std::vector<std::string> Lines;
    std::vector<TMarkedSpan> Spans;
};

// The communication-fault table's text: the value of every pair in navy.
TMarkedText TimeOutLampView(const std::string& tableText);

struct TLcuStatusView {
    std::string Total;   // "[共 n 组]"; empty for empty data
    TMarkedText Pairs;   // eight bytes a line; values navy, addresses of faulty units red
    std::string Faulty;  // the faulty units' addresses, one blank between them
};

// The status reply: a group count, then pairs of unit address and status. A status whose
// two hexadecimal digits differ marks a faulty unit.
TLcuStatusView LcuStatusView(const TBytes& statusData);
