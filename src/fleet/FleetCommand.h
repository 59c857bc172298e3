#pragma once
// What a fleet job does at each station: one read, or one write proven by reading the item
// back. The commands are those a service round over a district needs.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "protocol/ByteUtils.h"

struct TFleetPlans;
class TStation;

struct TFleetCommand {
    std::string Name;  // as typed: "status", "set-clock", "options", ...
    int Item = 0;      // the item written, or read
    bool Write = false;
    bool SetClock = false;  // the write carries the PC's clock, taken at each send
    TBytes Data;            // the payload of a write (the clock's is made at each send)
    // Plans made into each station's own item 50 (Data is then unused) and proven by the
    // check codes of item 58.
    std::shared_ptr<const TFleetPlans> Plans;
};

// The command names, in the order the usage lists them.
const std::vector<std::string>& FleetCommandNames();
// `hex`: the payload typed after the name (writes of plans, options, params, alarms,
// meters; without it those items are read). nullopt, with `error`, for a name or payload that
// makes no command (data FleetWriteProblem refuses among them).
std::optional<TFleetCommand> MakeFleetCommand(const std::string& name,
                                              const std::optional<TBytes>& data,
                                              std::string& error);

// A write of each station's own plans, made from `plans` (item 50).
TFleetCommand MakeFleetPlansCommand(std::shared_ptr<const TFleetPlans> plans);

// The item read after a write to prove it: 58 (the plans' check codes) for plans, the item
// written for the others.
int ReadBackItem(const TFleetCommand& command);

// Where item 118 carries the clock (8 bytes: BCD date and time, weekday).
size_t OptionsClockOffset();

// The data of the command's write as it goes out at `now` (`data`: the station's): a clock
// write carries the PC's clock, item 118 the PC's clock in place of the one typed.
TBytes FleetWriteData(const TFleetCommand& command, const TBytes& data, TDateTime now);

// Why `data` (as FleetWriteData makes them) make no write of `item`, in the words of the
// page the item is written from ("读表命令格式错误." ...); empty when they make one. The
// checks are the pages' own, so that a job sends nothing a page would refuse.
std::string FleetWriteProblem(int item, const TBytes& data);

// How far a controller's clock may be from the PC's for a clock write to count as proven.
inline constexpr int kClockToleranceMs = 2000;

// Whether `readBack` (the item's data read after the write) proves the write of `written`,
// `pcNow` being the PC's clock when the read-back arrived and `readSentAt` when its request
// went out (0: the same moment). Items that carry the clock (82, and 118 with its clock part)
// prove it within kClockToleranceMs of the PC's clock at some moment between the two: the
// controller read its clock after the request came and before its answer left, and a slow
// link must not make a right clock look wrong. Plans are proven by the check codes item 58
// reports for them; the rest byte for byte.
bool ProvesWrite(const TFleetCommand& command, const TBytes& written, const TBytes& readBack,
                 TDateTime pcNow, TDateTime readSentAt = 0);

// What a read says, as one text: the version's own text, the clock's difference from the PC
// in whole seconds ("+3", "-120", "0"), each meter's kWh ("1: 1234.56 kWh, 2: no reading"),
// the loops on and the phase voltages ("loops on 1,3; 220.1/219.8/221.0 V", the station
// mapping the measuring channels), after a plan write the check codes the controller reports
// (PlanChecksText); the data in hex for the others and for data that do not decode.
std::string ReadValue(const TFleetCommand& command, const TBytes& data, TDateTime pcNow,
                      const TStation* station = nullptr);
