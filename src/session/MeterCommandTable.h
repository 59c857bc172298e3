#pragma once
// The meter-reading command table of item 170 (count n, length L, n commands of L bytes) as
// the parameter page edits it: which commands will not read a meter's total energy, and a
// correct command built from a meter's number and protocol and added to the table's text.

#include <string>
#include <vector>

#include "protocol/ByteUtils.h"
#include "protocol/MeterFrames.h"

namespace MeterCommandTable {

// The controller reads at most this many meters.
inline constexpr int kMaxCommands = 8;

// At least the count and length bytes, and n × L bytes after them.
bool AddsUp(const TBytes& table);
// The commands of a table that adds up; none for any other.
std::vector<TBytes> Commands(const TBytes& table);

// Numbers (from 1) of the table's commands that are not total-energy reads of a meter.
std::vector<int> CommandsNotReadingEnergy(const TBytes& table);

// The question asked before writing command n that reads no energy.
std::string NotReadingEnergyQuestion(int n);

// The box's text with a command that reads the total energy of meter `addressDigits` (twelve
// digits) added at the end. Commands of another length are lengthened with wake-up bytes in
// front, as the table's commands all have one length. Raises TCheckError on a bad meter
// number, a box that holds no table, or a full table.
std::string AppendReadEnergy(const std::string& boxText, const std::string& addressDigits,
                             MeterFrame::TProtocol protocol);

}  // namespace MeterCommandTable
