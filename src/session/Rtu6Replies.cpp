// Read replies of the generation-6 controller into its session's reply records, and the writes
// of the composite and alarm records.

#include <exception>
#include <span>
#include <unordered_map>

#include "base/Logs.h"
#include "platform/Encoding.h"
#include "protocol/Catalogue.h"
#include "session/CompositeItems.h"
#include "session/ReplyRecords.h"
#include "session/Rtu6Class.h"
#include "session/Rtu6Parameters.h"
#include "session/StationReadings.h"
#include "protocol/WireValues.h"
#include "schedules/TimeTables.h"
#include "schedules/WorkTable.h"
#include "stations/StationBase.h"
#include "status/Rtu6Status.h"

namespace {

// What a decoder works on: the session the reply belongs to, the records it fills and its
// station's street-lamp loops.
struct TReply {
    // Gives the decoders the session's Station and its per-generation helpers for dates, addresses
    // and setting the clock.
    TRtu6& Session;
    TReplyRecords& Records;
    // ParseReply fills this from the station's StreetLampMask, or with 0 when the session has no
    // station. Only the plan loaders use it.
    std::uint16_t StreetLampLoops;
};

using TDecoder = bool (*)(const TReply& reply, const TBytes& data);

// Single-byte settings need exactly one byte, so an empty or longer payload is refused before any
// field is touched.
bool OneByte(const TBytes& data) {
    return data.size() == 1;
}

// ---- plans, clock and plan status ----

bool DecodeTimeTable(const TReply& reply, const TBytes& data) {
    if (!reply.Records.TimeTable.LoadFromBytes(data, reply.StreetLampLoops)) return false;
    // The time is stamped only after a successful load, so a refused reply keeps the previous
    // time.
    reply.Records.TimeTable.Updated = Now();
    return true;
}

bool DecodeFixedTimer(const TReply& reply, const TBytes& data) {
    // A payload shorter than four bytes is refused before LoadFixedTimerItem sees it.
    return data.size() >= 4 && LoadFixedTimerItem(reply.Records.TimeTable, data, reply.StreetLampLoops);
}

bool DecodePlanList(TRtu6ActionTable& list, const TReply& reply, const TBytes& data) {
    // Shared by the temporary on/off list and the four plan lists. An empty payload is refused
    // without calling LoadPlanItem.
    return !data.empty() && LoadPlanItem(list, data, reply.StreetLampLoops);
}

bool DecodeTempOnOff(const TReply& reply, const TBytes& data) {
    TRtu6ActionTable& list = reply.Records.TimeTable.TemporaryOnOff();
    if (!DecodePlanList(list, reply, data)) return false;
    // The station's flag follows whether the list holds any entry after the load. Without a
    // station the list is still filled.
    if (reply.Session.Station) reply.Session.Station->SetTemporaryOnOff(list.Count() > 0);
    return true;
}

// kList picks one of the time table's lists. The decoder table binds NormalTheme to 0,
// WeekendTheme to 1, HolidayTheme to 2 and CustomTheme to 3.
template <int kList>
bool DecodePlan(const TReply& reply, const TBytes& data) {
    return DecodePlanList(reply.Records.TimeTable.List(kList), reply, data);
}

bool DecodePlanStatus(const TReply& reply, const TBytes& data) {
    // The status is loaded into a local first, so a refused payload leaves PlanStatus as it was.
    // On success the same status is kept and its plan codes are copied into the time table.
    TRtu6ThemesCRC status;
    if (!status.LoadFromBytes(data)) return false;
    reply.Records.PlanStatus = status;
    status.CopyTo(reply.Records.TimeTable);
    return true;
}

bool DecodeWorkTable(const TReply& reply, const TBytes& data) {
    if (!reply.Records.WorkTable.LoadFromBytes(data)) return false;
    // ReadAt changes only when the table has loaded.
    reply.Records.WorkTable.ReadAt = Now();
    return true;
}

bool DecodePerformMode(const TReply& reply, const TBytes& data) {
    // WireValue::PerformMode gives no value for a payload it refuses, and the field is then left
    // alone.
    const auto mode = WireValue::PerformMode(data);
    if (!mode) return false;
    reply.Records.PlanStatus.PerformMode = *mode;
    return true;
}

bool DecodeWeekendDays(const TReply& reply, const TBytes& data) {
    if (!OneByte(data)) return false;
    // Only the low seven bits are kept: a byte of 0xC1 stores 0x41.
    reply.Records.PlanStatus.WeekendDays = ByteAt(data, 0) & 0x7F;
    return true;
}

bool DecodeCurrentPlan(const TReply& reply, const TBytes& data) {
    return reply.Records.PlanStatus.LoadCurrentPlanCode(data);
}

// A clock that is no date is put right at once; the reply itself is refused.
bool DecodeRtuClock(const TReply& reply, const TBytes& data) {
    // The reply is eight bytes: seven BCD date and time bytes, then a weekday byte at index 7 that
    // must pass IsWeekDayByte.
    if (data.size() != 8 || !WireValue::IsWeekDayByte(ByteAt(data, 7))) return false;
    const TDateTime clock = reply.Session.DecodeBcdDateTime(data.substr(0, 7));
    // DecodeBcdDateTime gives 0 for bytes that are no date. The controller's clock is then set to
    // now.
    if (clock == 0) {
        try {
            reply.Session.SetClockNow();
        } catch (const std::exception& e) {
            // A failure of SetClockNow is only logged, so ParseReply still does not raise.
            ShowError("ParseReply", e.what());
        }
        // The reply is refused even when the clock was set, so no invalid time reaches PlanStatus
        // or the stored readings.
        return false;
    }
    reply.Records.PlanStatus.RtuClock = clock;
    // RtuWeek keeps the raw weekday byte as received.
    reply.Records.PlanStatus.RtuWeek = ByteAt(data, 7);
    return true;
}

bool DecodeStdOnCorrection(const TReply& reply, const TBytes& data) {
    if (!OneByte(data)) return false;
    // The byte is read as signed, so a correction can be negative.
    reply.Records.PlanStatus.StdOnCorrection = WireValue::SignedByte(data);
    return true;
}

bool DecodeStdOffCorrection(const TReply& reply, const TBytes& data) {
    if (!OneByte(data)) return false;
    reply.Records.PlanStatus.StdOffCorrection = WireValue::SignedByte(data);
    return true;
}

// ---- place and switching settings ----

bool StoreScaled(double& field, const TBytes& data, double scale, double low, double high) {
    const auto v = WireValue::Scaled(data, scale, low, high);
    // WireValue::Scaled applies the scale and the bounds. The field changes only when it yields a
    // value.
    if (!v) return false;
    field = *v;
    return true;
}

bool DecodeLongitude(const TReply& reply, const TBytes& data) {
    return StoreScaled(reply.Records.Parameters.Longitude, data, 100, -180, 180);
}
bool DecodeLatitude(const TReply& reply, const TBytes& data) {
    return StoreScaled(reply.Records.Parameters.Latitude, data, 100, -90, 90);
}
bool DecodeTimeZone(const TReply& reply, const TBytes& data) {
    return StoreScaled(reply.Records.Parameters.TimeZone, data, 10, -12, 14);
}
// A signed byte of hundredths of an hour angle, within -0.3..0.3.
bool StoreHourAngle(double& field, const TBytes& data) {
    if (!OneByte(data)) return false;
    // Example: a byte read as -25 gives -0.25 and is kept; a byte of 40 gives 0.4 and is refused.
    const double v = WireValue::SignedByte(data) / 100.0;
    if (v < -0.3 || v > 0.3) return false;
    field = v;
    return true;
}
bool DecodeOnHourAngle(const TReply& reply, const TBytes& data) {
    return StoreHourAngle(reply.Records.Parameters.OnHourAngle, data);
}
bool DecodeOffHourAngle(const TReply& reply, const TBytes& data) {
    return StoreHourAngle(reply.Records.Parameters.OffHourAngle, data);
}

bool DecodeSomeDaysStdOn(const TReply& reply, const TBytes& data) {
    TSomeDaysStdOn adjustment;
    // The size must equal kSize exactly before LoadFromBytes runs. The record is assigned only
    // when both checks pass.
    if (data.size() != TSomeDaysStdOn::kSize || !adjustment.LoadFromBytes(data)) return false;
    reply.Records.Parameters.SomeDaysStdOn = adjustment;
    return true;
}

bool DecodeHolidays(const TReply& reply, const TBytes& data) {
    THolidaysList holidays;
    if (data.empty() || !holidays.LoadFromBytes(data)) return false;
    // Parameters.Holidays changes only after the whole list has loaded.
    holidays.AssignTo(reply.Records.Parameters.Holidays);
    return true;
}

// ---- controller settings ----

template <class T>
bool StoreWord(T& field, const TBytes& data) {
    if (data.size() != 2) return false;
    // The field is set only from exactly two bytes, combined by WireValue::Word.
    field = WireValue::Word(data);
    return true;
}

template <class T>
bool StoreByte(T& field, const TBytes& data, int max = 255) {
    // max defaults to 255, so any byte passes. Callers give 1 for the 0-or-1 flags, 4 for
    // MaskBitsForAPole and 8 for WattMetersInUse. Example: a WarningMode byte of 2 is refused.
    if (!OneByte(data) || ByteAt(data, 0) > max) return false;
    field = ByteAt(data, 0);
    return true;
}

bool DecodeLoopsInUse(const TReply& reply, const TBytes& data) {
    return StoreWord(reply.Records.Parameters.LoopsInUse, data);
}
bool DecodeLcuLoops(const TReply& reply, const TBytes& data) {
    return StoreWord(reply.Records.Parameters.LcuLoops, data);
}
bool DecodeCurrentInUse(const TReply& reply, const TBytes& data) {
    return StoreWord(reply.Records.Parameters.CurrentInUse, data);
}
bool DecodeWarningType(const TReply& reply, const TBytes& data) {
    return StoreWord(reply.Records.Parameters.WarningType, data);
}
bool DecodeKeepLcuStatus(const TReply& reply, const TBytes& data) {
    return StoreByte(reply.Records.Parameters.KeepLcuStatusFlag, data, 1);
}
bool DecodeAutoSaveInterval(const TReply& reply, const TBytes& data) {
    return StoreByte(reply.Records.Parameters.AutoSaveInterval, data);
}
bool DecodeWarningMode(const TReply& reply, const TBytes& data) {
    return StoreByte(reply.Records.Parameters.WarningMode, data, 1);
}
bool DecodeLightControl(const TReply& reply, const TBytes& data) {
    return StoreByte(reply.Records.Parameters.LightControl, data);
}
bool DecodeCenterAddress(const TReply& reply, const TBytes& data) {
    return StoreByte(reply.Records.Parameters.CenterAddress, data);
}
bool DecodeCommFormat(const TReply& reply, const TBytes& data) {
    return StoreByte(reply.Records.Parameters.CommFormat, data, 1);
}
bool DecodePoleCount(const TReply& reply, const TBytes& data) {
    return StoreByte(reply.Records.Parameters.PoleCountInUse, data);
}
bool DecodeMaskBitsForAPole(const TReply& reply, const TBytes& data) {
    return StoreByte(reply.Records.Parameters.MaskBitsForAPole, data, 4);
}
bool DecodeLampsMaskLength(const TReply& reply, const TBytes& data) {
    return StoreByte(reply.Records.Parameters.LampsMaskLength, data);
}
bool DecodeWattMetersInUse(const TReply& reply, const TBytes& data) {
    return StoreByte(reply.Records.Parameters.WattMetersInUse, data, 8);
}
bool DecodeICurrentP(const TReply&, const TBytes& data) {
    return OneByte(data);  // acknowledged, not kept
}

// Records whose own check decides; they are kept only when accepted.
template <class TRecord>
bool StoreRecord(TRecord& field, const TBytes& data, size_t size) {
    // A default-made record takes the bytes, so the field keeps its old value when the size
    // differs or the record's own LoadFromBytes refuses them.
    TRecord record;
    if (data.size() != size || !record.LoadFromBytes(data)) return false;
    field = record;
    return true;
}

bool DecodeWarningParameters(const TReply& reply, const TBytes& data) {
    return StoreRecord(reply.Records.Parameters.WarningParameters, data, TRtu6WarningParameters::kSize);
}
bool DecodeRestartPowerFlag(const TReply& reply, const TBytes& data) {
    // The restart power flag record is one byte long.
    return StoreRecord(reply.Records.Parameters.RestartPowerFlag, data, 1);
}

bool DecodeCenterPhone(const TReply& reply, const TBytes& data) {
    const auto number = WireValue::PhoneNumber(data);
    if (!number) return false;
    reply.Records.Parameters.CenterPhoneNumber = *number;
    return true;
}

bool DecodeRouteMap(const TReply& reply, const TBytes& data) {
    // The first byte counts the bytes that follow: 03 followed by three bytes makes four in all
    // and is accepted. The count byte itself is not stored.
    if (data.empty() || data.size() != ByteAt(data, 0) + 1u) return false;
    reply.Records.Parameters.RouteAddressMap = data.substr(1);
    return true;
}

bool DecodeWattMeterCommand(const TReply& reply, const TBytes& data) {
    // The first two bytes multiply to the length of the rest: 2 and 5 call for 2*5+2 = 12 bytes.
    // The whole payload is stored, header bytes included.
    if (data.size() < 2 || ByteAt(data, 0) * ByteAt(data, 1) + 2u != data.size()) return false;
    reply.Records.Parameters.WattMeterCommand = data;
    return true;
}

bool DecodeRtuAddress(const TReply& reply, const TBytes& data) {
    // The address form depends on the generation: TRtu6 takes one byte and TRtu61 two BCD bytes,
    // as in the DecodeAddressReply methods below.
    const auto address = reply.Session.DecodeAddressReply(data);
    if (!address) return false;
    reply.Records.Parameters.RtuAddress = *address;
    return true;
}

bool DecodeVersion(const TReply& reply, const TBytes& data) {
    // Any payload is accepted, an empty one included, and its text is converted from GBK to UTF-8.
    reply.Records.Parameters.VersionInfo = GbkToUtf8(data);
    return true;
}

bool DecodeLastStartTime(const TReply& reply, const TBytes& data) {
    if (data.size() != 7) return false;
    // The field is written before the check, so an undecodable date leaves 0 there while the reply
    // is refused.
    reply.Records.Parameters.LastStartTime = reply.Session.DecodeBcdDateTime(data);
    return reply.Records.Parameters.LastStartTime != 0;
}

// ---- single lamps ----

bool DecodeLcuStatus(const TReply& reply, const TBytes& data) {
    if (!reply.Records.Parameters.LcuStatus.LoadFromBytes(data)) return false;
    // A store with SQL keeps the controller's single-lamp status (the INI store ignores it).
    reply.Records.Parameters.LcuStatus.SaveToDatabase(reply.Session.Address);
    return true;
}
bool DecodeLcuPhaseTable(const TReply& reply, const TBytes& data) {
    return reply.Records.Parameters.LcuPhaseTable.LoadFromBytes(data);
}
bool DecodeGuardAddresses(const TReply& reply, const TBytes& data) {
    return reply.Records.Parameters.GuardAddressTable.LoadFromBytes(data);
}
bool DecodeOkLamps(const TReply& reply, const TBytes& data) {
    return reply.Records.Parameters.OkLampAddressTable.LoadFromBytes(data);
}
bool DecodeTimeOutLamps(const TReply& reply, const TBytes& data) {
    return reply.Records.Parameters.TimeOutLampAddressTable.LoadFromBytes(data);
}
bool DecodeGuardMessages(const TReply& reply, const TBytes& data) {
    return reply.Records.Parameters.GuardMessages.LoadFromBytes(data);
}

bool DecodeStandardMasks(const TReply& reply, const TBytes& data) {
    // The lamp masks are kept on the station, not in the reply records, so a session without a
    // station refuses them.
    TStation* station = reply.Session.Station;
    return station && station->LampsMask().LoadStandardMasks(data);
}
bool DecodeCustomMasks(const TReply& reply, const TBytes& data) {
    TStation* station = reply.Session.Station;
    return station && station->LampsMask().LoadCustomMasks(data);
}

// ---- status ----

bool DecodeLoopStatus(const TReply& reply, const TBytes& data) {
    // The loop status decoder also gets the station, which may be null.
    if (!reply.Records.Status.DecodeLoopStatus(data, reply.Session.Station)) return false;
    reply.Records.Status.Updated = Now();
    return true;
}
bool DecodeAlarms(const TReply& reply, const TBytes& data) {
    // Unlike loop status and energy, alarms do not stamp Status.Updated.
    return reply.Records.Status.DecodeAlarms(data);
}
bool DecodeEnergy(const TReply& reply, const TBytes& data) {
    if (!reply.Records.Status.DecodeEnergyData(data)) return false;
    reply.Records.Status.Updated = Now();
    return true;
}
bool DecodeHistory(const TReply& reply, const TBytes& data) {
    return reply.Records.Status.History.LoadFromBytes(data);
}

// ---- composite items ----

bool DecodeItem(const TReply& reply, int item, const TBytes& data);

// Each part is stored as soon as it passes; the first that fails ends the decoding.
bool DecodeParts(const TReply& reply, const TBytes& data, std::span<const TItemPart> parts) {
    // Example: parts of sizes 2, 1 and 0 over six bytes get bytes 0-1, then byte 2, then bytes
    // 3-5. A Size of 0 takes all that is left.
    size_t at = 0;
    for (const TItemPart& part : parts) {
        // This cannot wrap, because at only grows by a size that was at most left.
        const size_t left = data.size() - at;
        // A fixed part longer than what remains refuses the reply. With no 0-sized part, any bytes
        // past the last fixed part are ignored.
        if (part.Size > left) return false;
        const size_t size = part.Size ? part.Size : left;
        // Each part goes back through DecodeItem, so its Item needs an entry in the decoder table;
        // that entry may itself be a composite.
        if (!DecodeItem(reply, part.Item, data.substr(at, size))) return false;
        at += size;
    }
    return true;
}

bool DecodeOptions(const TReply& reply, const TBytes& data) {
    return DecodeParts(reply, data, OptionsParts());
}

bool DecodeAdvancedOptions(const TReply& reply, const TBytes& data) {
    return DecodeParts(reply, data, AdvancedOptionsParts());
}

const std::unordered_map<int, TDecoder>& Decoders() {
    // The table is built once, on the first call. TimerReport and LoopStatus share one decoder,
    // and an item missing here makes DecodeItem refuse the reply.
    static const std::unordered_map<int, TDecoder> decoders = {
        {Item::AllPlans, DecodeTimeTable},
        {Item::FixedTimer, DecodeFixedTimer},
        {Item::TempTimer, DecodeTempOnOff},
        {Item::NormalTheme, DecodePlan<0>},
        {Item::WeekendTheme, DecodePlan<1>},
        {Item::HolidayTheme, DecodePlan<2>},
        {Item::CustomTheme, DecodePlan<3>},
        {Item::StdOnCorrection, DecodeStdOnCorrection},
        {Item::StdOffCorrection, DecodeStdOffCorrection},
        {Item::RtuTime, DecodePlanStatus},
        {Item::WorkTable, DecodeWorkTable},
        {Item::PerformMode, DecodePerformMode},
        {Item::WeekendsType, DecodeWeekendDays},
        {Item::HolidaysList, DecodeHolidays},
        {Item::FixedLampsModes, DecodeStandardMasks},
        {Item::CustomLampsModes, DecodeCustomMasks},
        {Item::CurrentThemeName, DecodeCurrentPlan},
        {Item::LcuStatus, DecodeLcuStatus},
        {Item::LcuPhaseTable, DecodeLcuPhaseTable},
        {Item::GuardAddressTable, DecodeGuardAddresses},
        {Item::OkLampAddressTable, DecodeOkLamps},
        {Item::SomeDaysStdOn, DecodeSomeDaysStdOn},
        {Item::RtuClock, DecodeRtuClock},
        {Item::LcuFaultTable, DecodeTimeOutLamps},
        {Item::LightMeterControl, DecodeLightControl},
        {Item::CenterPhoneNumber, DecodeCenterPhone},
        {Item::TimerReport, DecodeLoopStatus},
        {Item::LoopStatus, DecodeLoopStatus},
        {Item::Alarms, DecodeAlarms},
        {Item::Energy, DecodeEnergy},
        {Item::History, DecodeHistory},
        {Item::GuardStatus, DecodeGuardMessages},
        {Item::Options, DecodeOptions},
        {Item::AdvancedOptions, DecodeAdvancedOptions},
        {Item::VersionInfo, DecodeVersion},
        {Item::LastStartTime, DecodeLastStartTime},
        {Item::RtuAddress, DecodeRtuAddress},
        {Item::CenterAddress, DecodeCenterAddress},
        {Item::RouteAddressMap, DecodeRouteMap},
        {Item::RtuCommDevice, DecodeCommFormat},
        {Item::WarningMode, DecodeWarningMode},
        {Item::WarningType, DecodeWarningType},
        {Item::LoopsInUse, DecodeLoopsInUse},
        {Item::LoopsIsStreetLamp, DecodeLcuLoops},
        {Item::Longitude, DecodeLongitude},
        {Item::Latitude, DecodeLatitude},
        {Item::WattMeterCommand, DecodeWattMeterCommand},
        {Item::KeepLcuStatusFlag, DecodeKeepLcuStatus},
        {Item::PoleCountInUse, DecodePoleCount},
        {Item::MaskBitsForAPole, DecodeMaskBitsForAPole},
        {Item::LampsMaskLength, DecodeLampsMaskLength},
        {Item::GaoDuJiaoOn, DecodeOnHourAngle},
        {Item::GaoDuJiaoOff, DecodeOffHourAngle},
        {Item::WattMetersInUse, DecodeWattMetersInUse},
        {Item::RtuTimeZone, DecodeTimeZone},
        {Item::AutoSaveInterval, DecodeAutoSaveInterval},
        {Item::WarningParameters, DecodeWarningParameters},
        {Item::RestartPowerFlag, DecodeRestartPowerFlag},
        {Item::CurrentInUse, DecodeCurrentInUse},
        {Item::ICurrentP, DecodeICurrentP},
    };
    return decoders;
}

bool DecodeItem(const TReply& reply, int item, const TBytes& data) {
    const auto& decoders = Decoders();
    const auto found = decoders.find(item);
    return found != decoders.end() && found->second(reply, data);
}

}  // namespace

// ---- the reply entry ----

bool TRtu6::ParseReply(const TBytes& frame) {
    // The CRC is checked before the kind, time or packet fields of the frame are used.
    const int item = ReplyItemOf(frame);
    // A bit error on the radio or the GPRS link must not be shown as the controller's state,
    // nor a damaged acknowledgement as a write done.
    if (item == Frame::kNotAFrame || !CheckCrc(frame)) return false;
    const int kind = ReplyKindOf(frame);
    // A write acknowledgement is accepted without decoding. Any kind other than read or write is
    // refused.
    if (kind == Frame::kWriteKind) return true;
    if (kind != Frame::kReadKind) return false;
    // A read reply whose ReplyTime is 0 is refused.
    if (ReplyTime(frame) == 0) return false;
    int n = 0, i = 0;
    // n is the packet count and i is this packet's number, counted from 1.
    if (!GetPacketNumbers(frame, n, i)) return false;
    if (!CollectPacket(frame, item, n, i)) return false;
    // Before the last packet the frame is accepted and kept in PendingPackets, but nothing is
    // decoded.
    if (i < n) return true;
    // A reply of several packets is read from the merged PendingPackets, and a single packet from
    // the frame itself.
    const TBytes data = PayloadOf(n > 1 ? PendingPackets : frame);
    const std::uint16_t loops = Station ? Station->StreetLampMask() : 0;
    // Only a reply that decodes is handed to the store, so a stored reading always matches the
    // records just filled.
    if (!DecodeItem(TReply{*this, Records(), loops}, item, data)) return false;
    HandReadingToStore(*this, Records(), item, data);
    return true;
}

bool TRtu6::CollectPacket(const TBytes& frame, int item, int n, int i) {
    // A one-packet reply, or the first packet of several, replaces whatever was pending, so an
    // unfinished earlier reply is dropped.
    if (n == 1 || i == 1) {
        PendingPackets = frame;
        return true;
    }
    int pendingN = 0, pendingI = 0;
    // A later packet must continue the pending one, with the same item, the same count and the
    // next number. Example: pending 2 of 3 followed by 3 of 3 is merged; 3 of 3 after 1 of 3 is
    // refused and the pending packet stays.
    if (ReplyItemOf(PendingPackets) != item ||
        !GetPacketNumbers(PendingPackets, pendingN, pendingI) || pendingN != n ||
        pendingI != i - 1)
        return false;
    TBytes merged = MergePackets(PendingPackets, frame);
    // An empty result from MergePackets is refused, and PendingPackets is left as it was.
    if (merged.empty()) return false;
    PendingPackets = std::move(merged);
    return true;
}

std::optional<int> TRtu6::DecodeAddressReply(const TBytes& data) const {
    if (data.size() != 1) return std::nullopt;
    const int address = ByteAt(data, 0);
    // The address is one byte from 1 to 254; 0 and 255 are refused.
    if (address < 1 || address > 254) return std::nullopt;
    return address;
}

std::optional<int> TRtu61::DecodeAddressReply(const TBytes& data) const {
    if (data.size() != 2) return std::nullopt;
    // The address is two bytes, high byte first: 0x12 0x34 gives 0x1234. That value must lie
    // within 1..0x9999 and also pass IsBcdNumber.
    const int address = ByteAt(data, 0) << 8 | ByteAt(data, 1);
    if (address < 1 || address > 0x9999 || !IsBcdNumber(static_cast<std::uint64_t>(address)))
        return std::nullopt;
    return address;
}

// ---- writes of whole records ----

void TRtu6::SendOptions(const TRtu6Options& options) {
    // Each of these writes encodes the whole record and sends it under its item with
    // SendSetCommand.
    SendSetCommand(Item::Options, options.Encode(), 0, 0);
}
void TRtu6::SendAdvancedOptions(const TRtu6AdvancedOptions& options) {
    SendSetCommand(Item::AdvancedOptions, options.Encode(), 0, 0);
}
void TRtu6::SendWarningParameters(const TRtu6WarningParameters& parameters) {
    SendSetCommand(Item::WarningParameters, parameters.Encode(), 0, 0);
}
void TRtu6::SendRestartPowerFlag(const TRtu6RestartPowerFlag& flag) {
    SendSetCommand(Item::RestartPowerFlag, flag.Encode(), 0, 0);
}
void TRtu6::SendLcuPhaseTable(const TRtu6LCUPhaseTable& table) {
    SendSetCommand(Item::LcuPhaseTable, table.Encode(), 0, 0);
}
void TRtu6::SendWarningSettings() {
    // Sends the warning parameters the session holds now, whether last decoded or set in
    // Parameters.
    SendWarningParameters(Records().Parameters.WarningParameters);
}
