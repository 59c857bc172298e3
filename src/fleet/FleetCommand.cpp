/*
 * Turns a typed fleet command name and optional payload into a TFleetCommand, builds the bytes
 * each write sends, and judges what comes back. MakeFleetCommand finds the name in kCommands,
 * refuses data for entries that take none, and runs the write data through FleetWriteData and then
 * FleetWriteProblem before accepting the command. After a write, ReadBackItem picks the item to
 * read, and ProvesWrite compares that read-back with what was sent, letting clocks differ within
 * kClockToleranceMs. ReadValue turns the data of a read into one line of text. The only state kept
 * between calls is the name list FleetCommandNames builds once.
 */
#include "fleet/FleetCommand.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "fleet/FleetPlans.h"
#include "platform/CheckError.h"
#include "protocol/ItemPayloads.h"
#include "platform/Encoding.h"
#include "protocol/Catalogue.h"
#include "protocol/Frame.h"
#include "session/CompositeItems.h"
#include "session/ParameterInput.h"
#include "session/Rtu6Parameters.h"
#include "status/Rtu6Status.h"
#include "status/StatusHistory.h"

namespace {

struct TNamedItem {
    const char* Name;
    int Item;
    bool Writable;  // written when followed by data
};

// The table order is the order FleetCommandNames returns. "set-clock" shares RtuClock with "clock"
// and is not writable, so it takes no typed data, yet MakeFleetCommand still makes it a write
// because of its name.
constexpr TNamedItem kCommands[] = {
    {"status", Item::LoopStatus, false},       {"energy", Item::Energy, false},
    {"version", Item::VersionInfo, false},     {"clock", Item::RtuClock, false},
    {"set-clock", Item::RtuClock, false},      {"plans", Item::FixedTimer, true},
    {"options", Item::Options, true},          {"params", Item::AdvancedOptions, true},
    {"alarms", Item::WarningParameters, true}, {"meters", Item::WattMeterCommand, true},
};

// ProvesWrite skips kClockSize + 1 bytes of item 118, so the weekday byte after the clock is left
// out of the byte comparison too.
constexpr size_t kClockSize = 7;  // the BCD date and time; a weekday byte follows
constexpr int kOutputLoops = 16;  // bit k-1 of the output word switches loop k

// The controller's clock at the front of `data`, 0 when it is none.
TDateTime ClockAt(const TBytes& data, size_t offset) {
    // Data too short to hold a clock at `offset` give 0, which callers take as no clock. For
    // example, offset 10 with 16 bytes fails because 16 < 17.
    if (data.size() < offset + kClockSize) return 0;
    return Frame::DecodeBcdDateTime(data.substr(offset, kClockSize));
}

// The controller's clock at `offset` lies within the tolerance of the PC's clock at some
// moment from `from` to `to`.
bool ClockCloseTo(const TBytes& data, size_t offset, TDateTime from, TDateTime to) {
    const TDateTime clock = ClockAt(data, offset);
    // A zero clock, meaning none could be decoded, is never close. A decoded clock must lie within
    // kClockToleranceMs measured against both ends of the window.
    return clock != 0 && MilliSecondsFrom(from, clock) <= kClockToleranceMs &&
           MilliSecondsFrom(clock, to) <= kClockToleranceMs;
}

std::string SignedSeconds(std::int64_t ms) {
    // llround rounds halves away from zero: 1500 ms gives 2 and -1499 ms gives -1. Zero gets no
    // sign ("0"), and negatives get their minus from to_string.
    const long long seconds = std::llround(static_cast<double>(ms) / 1000.0);
    return (seconds > 0 ? "+" : "") + std::to_string(seconds);
}

// Item 115 through the status record's decoder: each meter's reading.
std::optional<std::string> EnergyValue(const TBytes& data) {
    TRtu6Status status;
    // A failed decode gives nullopt, so ReadValue shows the data in hex instead.
    if (!status.DecodeEnergyData(data)) return std::nullopt;
    if (status.MeterCount() == 0) return "没有电表";
    std::string text;
    // Meters are numbered from 1. Readings 1234.5 and none give "1: 1234.50 kWh, 2: " followed by
    // the no-reading text.
    for (int k = 1; k <= status.MeterCount(); ++k) {
        const std::optional<double> reading = status.MeterReading(k);
        if (k > 1) text += ", ";
        text += std::to_string(k) + ": " +
                (reading ? StatusFormat("%.2f kWh", *reading) : std::string("无读数"));
    }
    return text;
}

// Item 113 through the status record's decoder: the loops on and the phase voltages.
std::optional<std::string> StatusValue(const TBytes& data, const TStation* station) {
    TRtu6Status status;
    if (!status.DecodeLoopStatus(data, station)) return std::nullopt;
    std::string on;
    for (int loop = 1; loop <= kOutputLoops; ++loop) {
        // Bit loop-1 of the output word stands for the loop. A word of 0x0005 gives "1,3". Bits
        // above the 16th are not looked at.
        if (!(status.OutputState() & (1u << (loop - 1)))) continue;
        if (!on.empty()) on += ",";
        on += std::to_string(loop);
    }
    std::string text =
        "开启回路 " + (on.empty() ? std::string("无") : on) + "; 电压 " +
        StatusFormat("%.1f/%.1f/%.1f V", status.VoltageA(), status.VoltageB(), status.VoltageC());
    if (status.DoorOpen()) text += "; 柜门打开";
    return text;
}

}  // namespace

TFleetCommand MakeFleetPlansCommand(std::shared_ptr<const TFleetPlans> plans) {
    // Data stays empty because each station's own write is made from Plans. The name and item
    // match the "plans" row of kCommands.
    TFleetCommand command;
    command.Name = "plans";
    command.Item = Item::FixedTimer;
    command.Write = true;
    command.Plans = std::move(plans);
    return command;
}

int ReadBackItem(const TFleetCommand& command) {
    // A plans write is proven through RtuTime. Every other command reads back the item it wrote.
    return command.Item == Item::FixedTimer ? Item::RtuTime : command.Item;
}

size_t OptionsClockOffset() {
    // Adds the sizes of the option parts in order until the clock part is reached. If no part is
    // the clock, the result is the total size.
    size_t offset = 0;
    for (const TItemPart& part : OptionsParts()) {
        if (part.Item == Item::RtuClock) return offset;
        offset += part.Size;
    }
    return offset;
}

TBytes FleetWriteData(const TFleetCommand& command, const TBytes& data, TDateTime now) {
    // A clock write ignores `data` and sends only the PC's clock. If the clock cannot be encoded,
    // the bytes are empty.
    if (command.SetClock) return Payload::RtuClock(now).value_or(TBytes());
    if (command.Item != Item::Options) return data;
    const TBytes clock = Payload::RtuClock(now).value_or(TBytes());
    const size_t at = OptionsClockOffset();
    TBytes written = data;
    // The PC's clock replaces the typed one only when the data reach past the clock part. Shorter
    // data go out unchanged and are left to FleetWriteProblem.
    if (written.size() >= at + clock.size()) written.replace(at, clock.size(), clock);
    return written;
}

std::string FleetWriteProblem(int item, const TBytes& data) {
    // One refusal text, built from the catalogue name, serves every record-loading check below.
    const std::string notRecord = "数据不是有效的" + CatalogueName(item) + ".";
    switch (item) {
        case Item::WarningParameters:
            return TRtu6WarningParameters::Refusal(data);
        case Item::WattMeterCommand:
            // Meter commands are refused by a TCheckError, and its message becomes the refusal
            // text.
            try {
                CheckMeterCommands(data);
            } catch (const TCheckError& e) {
                return e.what();
            }
            return {};
        case Item::Options:
            return TRtu6Options().LoadFromBytes(data) ? std::string() : notRecord;
        case Item::AdvancedOptions:
            return TRtu6AdvancedOptions().LoadFromBytes(data) ? std::string() : notRecord;
        case Item::FixedTimer:
            // Plans are proven by their check codes: data that give none make no write.
            return PlanChecksOfPayload(data) ? std::string() : notRecord;
        // Reads and clock writes have no check here, so they always pass. An empty text means the
        // data make a write.
        default:
            return {};
    }
}

const std::vector<std::string>& FleetCommandNames() {
    // Built on the first call, in table order, and shared by every later call.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const TNamedItem& command : kCommands) list.push_back(command.Name);
        return list;
    }();
    return names;
}

std::optional<TFleetCommand> MakeFleetCommand(const std::string& name,
                                              const std::optional<TBytes>& data,
                                              std::string& error) {
    for (const TNamedItem& entry : kCommands) {
        if (name != entry.Name) continue;
        // Typed data for an entry that is not writable fails. This includes "set-clock", whose
        // data are made at each send.
        if (data && !entry.Writable) {
            error = "fleet " + name + " takes no data";
            return std::nullopt;
        }
        TFleetCommand command;
        command.Name = name;
        command.Item = entry.Item;
        command.SetClock = name == "set-clock";
        // "set-clock" is a write without data. Every other name is a write only when data were
        // typed.
        command.Write = command.SetClock || data.has_value();
        if (data) command.Data = *data;
        if (data) {
            const std::string problem =
                FleetWriteProblem(command.Item, FleetWriteData(command, *data, Now()));
            if (!problem.empty()) {
                error = "fleet " + name + " " + BytesToHexText(*data, false) + ": " + problem;
                return std::nullopt;
            }
        }
        // A command without data skips the check.
        return command;
    }
    error = "unknown fleet command: " + name;
    return std::nullopt;
}

bool ProvesWrite(const TFleetCommand& command, const TBytes& written, const TBytes& readBack,
                 TDateTime pcNow, TDateTime readSentAt) {
    // When readSentAt is 0, or is not before pcNow, the window shrinks to the single moment pcNow.
    const TDateTime from = readSentAt != 0 && readSentAt < pcNow ? readSentAt : pcNow;
    if (command.Item == Item::RtuClock) return ClockCloseTo(readBack, 0, from, pcNow);
    if (command.Item == Item::Options) {
        // The clock part moved on since the write: it is proven by closeness, the rest by
        // equality.
        const size_t at = OptionsClockOffset();
        // `end` covers the clock part plus its weekday byte. The bytes from `at` to `end` are
        // judged only by ClockCloseTo.
        const size_t end = at + kClockSize + 1;
        // Both payloads must be the same length and long enough to hold the clock. The bytes
        // before and after the clock part must then match exactly.
        return written.size() == readBack.size() && readBack.size() >= end &&
               written.compare(0, at, readBack, 0, at) == 0 &&
               written.compare(end, TBytes::npos, readBack, end, TBytes::npos) == 0 &&
               ClockCloseTo(readBack, at, from, pcNow);
    }
    if (command.Item == Item::FixedTimer) {
        const auto sent = PlanChecksOfPayload(written);
        // Payload data with no check codes never prove a write, and neither does a read-back from
        // which no check codes can be taken.
        return sent && sent == PlanChecksOfStatus(readBack);
    }
    return written == readBack;
}

std::string ReadValue(const TFleetCommand& command, const TBytes& data, TDateTime pcNow,
                      const TStation* station) {
    std::optional<std::string> decoded;
    switch (command.Item) {
        case Item::VersionInfo: {
            // The version text stops at the first NUL. With no NUL, npos keeps all the data. The
            // bytes are then converted from GBK to UTF-8.
            const size_t end = data.find('\0');
            return GbkToUtf8(data.substr(0, end));
        }
        case Item::RtuClock: {
            const TDateTime clock = ClockAt(data, 0);
            // A clock that cannot be decoded is shown as hex.
            return clock == 0 ? BytesToHexText(data, false)
                              : SignedSeconds(MilliSecondsFrom(clock, pcNow));
        }
        case Item::Energy:
            decoded = EnergyValue(data);
            break;
        case Item::LoopStatus:
            decoded = StatusValue(data, station);
            break;
        case Item::FixedTimer:
            // After a write the data are the plan status of item 58.
            if (command.Write)
                if (const auto checks = PlanChecksOfStatus(data)) decoded = PlanChecksText(*checks);
            break;
        default:
            break;
    }
    // Every case that decoded nothing shows the raw data in hex.
    return decoded.value_or(BytesToHexText(data, false));
}
