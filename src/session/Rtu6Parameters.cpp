/*
 * Encodes and decodes the generation-6 settings records: the four alarm bytes of item 183, the
 * restart byte of item 184, and the composite items 118 and 119 that carry them among their parts.
 * Each Encode joins its parts in wire order, mostly through the Payload helpers. Each
 * LoadFromBytes walks the same order with a TPartReader, taking each part at its exact length and
 * stopping at the first part that is short or refused. Nested records are first loaded into a
 * local and copied in only once accepted. Refusal and LoadFromBytes of item 183 apply the same
 * checks, and Refusal also gives the message.
 */
#include "session/Rtu6Parameters.h"

#include <optional>

#include "protocol/Frame.h"
#include "protocol/ItemPayloads.h"
#include "protocol/WireValues.h"

namespace {

// Reads the parts of a composite item one after the other; a part that is not there in full
// comes back empty.
class TPartReader {
public:
    // Holds a reference, so the bytes must outlive the reader; the loaders pass their own
    // parameter.
    explicit TPartReader(const TBytes& bytes) : Bytes_(bytes) {}
    std::optional<TBytes> Take(size_t count) {
        // Comparing what is left with count keeps At_ within size. With 5 bytes and At_ 4, Take(2)
        // finds 1 < 2, returns nothing and leaves At_ where it was.
        if (Bytes_.size() - At_ < count) return std::nullopt;
        TBytes part = Bytes_.substr(At_, count);
        At_ += count;
        return part;
    }
    // May be empty. It moves to the end, so any later Take of one or more bytes fails.
    TBytes Rest() {
        TBytes rest = Bytes_.substr(At_);
        At_ = Bytes_.size();
        return rest;
    }

private:
    const TBytes& Bytes_;
    size_t At_ = 0;
};

using WireValue::SignedByte;
using WireValue::Word;

// Degrees and hours go as 16-bit integers scaled by `scale`; this write checks no range.
TBytes ScaledWord(double x, double scale) {
    // The value is rounded half to even, then its low 16 bits are kept, so negatives go as two's
    // complement: zone -5.5 at scale 10 gives -55, then 0xFFC9. The LoopsInUse payload writes that
    // word.
    const long v = Payload::RoundHalfEven(x * scale);
    return Payload::LoopsInUse(static_cast<std::uint16_t>(v & 0xFFFF)).value();
}

// A part that is there, decoded; nothing for a part that is missing.
template <class Decode>
auto DecodePart(const std::optional<TBytes>& part, Decode decode) -> decltype(decode(*part)) {
    // The result type is the decoder's own optional, so a missing part and a refused part both
    // come back empty.
    if (!part) return std::nullopt;
    return decode(*part);
}

std::optional<double> ScaledValue(const std::optional<TBytes>& two, double scale, double low,
                                  double high) {
    // The bounds each caller passes (for example -180..180 for longitude) go to WireValue::Scaled
    // together with the scale.
    return DecodePart(two, [&](const TBytes& b) { return WireValue::Scaled(b, scale, low, high); });
}
std::optional<std::uint8_t> FlagByte(const std::optional<TBytes>& one) {
    return DecodePart(one, WireValue::Flag);
}
std::optional<std::string> PhoneNumber(const std::optional<TBytes>& eleven) {
    return DecodePart(eleven, WireValue::PhoneNumber);
}
std::optional<std::uint8_t> WirePerformMode(const std::optional<TBytes>& one) {
    return DecodePart(one, WireValue::PerformMode);
}
std::optional<TDateTime> WireClock(const std::optional<TBytes>& eight) {
    return DecodePart(eight, WireValue::Clock);
}

std::set<int> ValidWeekdays(const std::set<int>& days) {
    std::set<int> valid;
    // Days outside 1..7 are dropped silently, and an empty set stays empty.
    for (int d : days)
        if (d >= 1 && d <= 7) valid.insert(d);
    return valid;
}

}  // namespace

// ---- item 183 ----

TBytes TRtu6WarningParameters::Encode() const {
    return TBytes(Bytes_.begin(), Bytes_.end());
}

bool TRtu6WarningParameters::LoadFromBytes(const TBytes& bytes) {
    if (bytes.size() != kSize) return false;
    // The bytes are kept even when the checks below refuse them.
    for (size_t i = 0; i < Bytes_.size(); ++i) Bytes_[i] = ByteAt(bytes, i);
    // The checks are applied to the bytes again through Refusal, so both methods accept exactly
    // the same settings.
    return Refusal(bytes).empty();
}

std::string TRtu6WarningParameters::Refusal(const TBytes& bytes) {
    // Checked here as well, because Refusal is static and can be called without LoadFromBytes.
    if (bytes.size() != kSize)
        return "报警设置应为" + std::to_string(kSize) + "个字节, 不是" +
               std::to_string(bytes.size()) + "个.";
    // A scratch record lets the checks reuse the accessors on the candidate bytes.
    TRtu6WarningParameters read;
    for (size_t i = 0; i < read.Bytes_.size(); ++i) read.Bytes_[i] = ByteAt(bytes, i);
    if (!read.ReportTimeFits()) return "自动上报时间设置错误.";
    // A threshold is checked only when its alarm bit is on. With b0 = 0x20 and b1 = 190 the
    // over-voltage message is returned; with bit 5 clear, any b1 passes.
    if ((read.Bytes_[0] & kOverVoltageKind) &&
        (read.OverVoltage() < kMinOverVoltage || read.OverVoltage() > kMaxOverVoltage))
        return "过压上限值错误.";
    if ((read.Bytes_[0] & kLowVoltageKind) &&
        (read.LowVoltage() < kMinLowVoltage || read.LowVoltage() > kMaxLowVoltage))
        return "欠压下限值错误.";
    return {};
}

bool TRtu6WarningParameters::ReportTimeFits() const {
    // Ten-minute, hourly and no-report periods accept any time. Daily needs an hour below 24 out
    // of the 0..31 field. Weekly needs a weekday in bits 0-2, so time 0x08 is refused.
    switch (ReportPeriod()) {
        case kDaily:
            return ReportTime() < 24;
        case kWeekly:
            return (ReportTime() & 7) != 0;
        default:
            return true;
    }
}

std::set<int> TRtu6WarningParameters::AlarmSet() const {
    std::set<int> kinds;
    // For example, b0 = 0x21 gives {1, 6}.
    for (int k = 1; k <= 8; ++k)
        if (Bytes_[0] & (1 << (k - 1))) kinds.insert(k);
    return kinds;
}

void TRtu6WarningParameters::SetAlarmKinds(const std::set<int>& kinds) {
    // Only the log flag survives. Kind 1 and values outside 2..8 are ignored, so bit 0 is set only
    // through SetLogAlarms. Kinds {1, 3, 9} with b0 = 0x01 give 0x05.
    std::uint8_t b0 = Bytes_[0] & 1;
    for (int k : kinds)
        if (k >= 2 && k <= 8) b0 |= static_cast<std::uint8_t>(1 << (k - 1));
    Bytes_[0] = b0;
}

void TRtu6WarningParameters::SetLogAlarms(bool on) {
    Bytes_[0] = static_cast<std::uint8_t>(on ? Bytes_[0] | 1 : Bytes_[0] & ~1);
}

void TRtu6WarningParameters::SetOverVoltage(int volts) {
    if (volts >= kMinOverVoltage && volts <= kMaxOverVoltage)
        Bytes_[1] = static_cast<std::uint8_t>(volts);
}

void TRtu6WarningParameters::SetLowVoltage(int volts) {
    if (volts >= kMinLowVoltage && volts <= kMaxLowVoltage)
        Bytes_[2] = static_cast<std::uint8_t>(volts);
}

int TRtu6WarningParameters::ReportPeriod() const {
    // Bits 5-6 keep the period while the report is off, but it reads back as kNoReport.
    if (!(Bytes_[3] & kReportOn)) return kNoReport;
    // Bits 5-6 hold the period minus one: b3 = 0xC0 gives 1 + 2 = 3, daily.
    return 1 + ((Bytes_[3] >> 5) & 3);
}

void TRtu6WarningParameters::SetReportPeriod(int period) {
    if (period == kNoReport) {
        Bytes_[3] &= static_cast<std::uint8_t>(~kReportOn);
    } else if (period >= kEveryTenMinutes && period <= kWeekly) {
        // Sets bit 7, writes bits 5-6 and keeps the time in bits 0-4. Weekly with time 0x0B gives
        // 0x80 | 0x60 | 0x0B = 0xEB.
        Bytes_[3] =
            static_cast<std::uint8_t>(kReportOn | (period - 1) << 5 | (Bytes_[3] & kTimeMask));
    }
}

void TRtu6WarningParameters::SetReportTime(int time) {
    // The time is cut to five bits (35 becomes 3) and is not checked against the period; only
    // loading and Refusal check it.
    Bytes_[3] = static_cast<std::uint8_t>((Bytes_[3] & ~kTimeMask) | (time & kTimeMask));
}

// ---- item 184 ----

bool TRtu6RestartPowerFlag::LoadFromBytes(const TBytes& bytes) {
    if (bytes.size() != 1) return false;
    Byte_ = ByteAt(bytes, 0);
    // Accepted when restarting is off, or when the upper nibble holds exactly one loop bit.
    return RestartMode() == kDisabled || RestartLoop() != 0;
}

int TRtu6RestartPowerFlag::RestartMode() const {
    // Mode sits in bits 1-2; code 3 also reads as disabled.
    const int mode = (Byte_ >> 1) & 3;
    return mode == 3 ? kDisabled : mode;
}

void TRtu6RestartPowerFlag::SetRestartMode(int mode) {
    if (mode < kDisabled || mode > kManual) return;
    Byte_ = static_cast<std::uint8_t>((Byte_ & ~0x06) | mode << 1);
}

int TRtu6RestartPowerFlag::RestartLoop() const {
    // Bits 4..7 stand for loops 5..8. A nibble with no bit or several bits set, such as 0x3, gives
    // 0.
    switch (Byte_ >> 4) {
        case 1:
            return 5;
        case 2:
            return 6;
        case 4:
            return 7;
        case 8:
            return 8;
        default:
            return 0;
    }
}

void TRtu6RestartPowerFlag::SetRestartLoop(int loop) {
    if (loop < 5 || loop > 8) return;
    // Keeps the low nibble and replaces the upper one with a single bit: loop 6 gives 1 << 5 =
    // 0x20.
    Byte_ = static_cast<std::uint8_t>((Byte_ & 0x0F) | 1 << (loop - 1));
}

// ---- item 118 ----

TBytes TRtu6Options::Encode() const {
    // A perform mode the payload refuses is written as the byte 0x01 instead.
    TBytes data = Payload::PerformMode(PerformMode).value_or(TBytes(1, '\x01'));
    // Days are filtered to 1..7 first, so WeekendsType only ever sees valid days.
    data += Payload::WeekendsType(ValidWeekdays(WeekendDays)).value();
    data += Payload::RtuClock(RtuClock).value();
    // Two bytes each: degrees scaled by 100, the time zone by 10.
    data += ScaledWord(Longitude_, 100);
    data += ScaledWord(Latitude_, 100);
    data += ScaledWord(TimeZone_, 10);
    data += Payload::StdOnCorrection(StdOnCorrection).value();
    data += Payload::StdOffCorrection(StdOffCorrection).value();
    data += SomeDaysStdOn.Encode();
    // The holiday list has no fixed length, so it must come last for LoadFromBytes to take it with
    // Rest.
    return data + Holidays.Encode();
}

bool TRtu6Options::LoadFromBytes(const TBytes& bytes) {
    // Fields are assigned as each part is accepted, so a false return can leave the earlier fields
    // changed.
    TPartReader parts(bytes);
    const auto mode = WirePerformMode(parts.Take(1));
    if (!mode) return false;
    PerformMode = *mode;
    const auto weekend = parts.Take(1);
    if (!weekend) return false;
    // The weekend byte is taken whole and turned into a day set without a range check.
    WeekendDays = WireValue::WeekDays(ByteAt(*weekend, 0));
    const auto clock = WireClock(parts.Take(8));
    if (!clock) return false;
    RtuClock = *clock;
    // Latitude is bounded to -90..90 and the zone to -12..14 below.
    const auto longitude = ScaledValue(parts.Take(2), 100, -180, 180);
    if (!longitude) return false;
    Longitude_ = *longitude;
    const auto latitude = ScaledValue(parts.Take(2), 100, -90, 90);
    if (!latitude) return false;
    Latitude_ = *latitude;
    const auto zone = ScaledValue(parts.Take(2), 10, -12, 14);
    if (!zone) return false;
    TimeZone_ = *zone;
    const auto onCorrection = parts.Take(1);
    if (!onCorrection) return false;
    StdOnCorrection = SignedByte(*onCorrection);
    const auto offCorrection = parts.Take(1);
    if (!offCorrection) return false;
    StdOffCorrection = SignedByte(*offCorrection);
    // Loaded into a local so that a refused adjustment leaves SomeDaysStdOn unchanged.
    TSomeDaysStdOn someDays;
    const auto someDaysBytes = parts.Take(TSomeDaysStdOn::kSize);
    if (!someDaysBytes || !someDays.LoadFromBytes(*someDaysBytes)) return false;
    SomeDaysStdOn = someDays;
    THolidaysList holidays;
    // Whatever follows the fixed parts is the holiday list.
    if (!holidays.LoadFromBytes(parts.Rest())) return false;
    holidays.AssignTo(Holidays);
    return true;
}

// ---- item 119 ----

TBytes TRtu6AdvancedOptions::Encode() const {
    TBytes data = Payload::LoopsInUse(LoopsInUse).value();
    data += Payload::LoopsIsStreetLamp(LcuLoops).value();
    data += Payload::KeepLcuStatusFlag(KeepLcuStatusFlag).value();
    // Written as a raw byte, so only the low eight bits of the interval go out.
    data += static_cast<char>(AutoSaveInterval);
    data += Payload::WarningMode(WarningMode).value();
    data += Payload::LightMeterControlByte(LightControl).value();
    data += WarningParameters.Encode();
    data += RestartPowerFlag.Encode();
    // The phone number is padded with spaces on the left to the 11 bytes that LoadFromBytes reads
    // back.
    data += PadLeft(CenterPhoneNumber, 11, ' ');
    data += Payload::CenterAddress(CenterAddress).value();
    // One count byte, then the map, matching the check in LoadFromBytes.
    data += static_cast<char>(RouteAddressMap.size() & 0xFF);
    return data + RouteAddressMap;
}

bool TRtu6AdvancedOptions::LoadFromBytes(const TBytes& bytes) {
    TPartReader parts(bytes);
    const auto loops = parts.Take(2);
    if (!loops) return false;
    LoopsInUse = Word(*loops);
    const auto lcuLoops = parts.Take(2);
    if (!lcuLoops) return false;
    LcuLoops = Word(*lcuLoops);
    const auto keep = FlagByte(parts.Take(1));
    if (!keep) return false;
    KeepLcuStatusFlag = *keep;
    const auto autoSave = parts.Take(1);
    if (!autoSave) return false;
    AutoSaveInterval = ByteAt(*autoSave, 0);
    const auto warningMode = FlagByte(parts.Take(1));
    if (!warningMode) return false;
    WarningMode = *warningMode;
    const auto light = parts.Take(1);
    if (!light) return false;
    LightControl = ByteAt(*light, 0);
    TRtu6WarningParameters warning;
    const auto warningBytes = parts.Take(TRtu6WarningParameters::kSize);
    // Loaded into a local and copied in only once accepted, as the restart flag below is too.
    if (!warningBytes || !warning.LoadFromBytes(*warningBytes)) return false;
    WarningParameters = warning;
    TRtu6RestartPowerFlag restart;
    const auto restartByte = parts.Take(1);
    if (!restartByte || !restart.LoadFromBytes(*restartByte)) return false;
    RestartPowerFlag = restart;
    const auto phone = PhoneNumber(parts.Take(11));
    if (!phone) return false;
    CenterPhoneNumber = *phone;
    const auto center = parts.Take(1);
    if (!center) return false;
    CenterAddress = ByteAt(*center, 0);
    const TBytes route = parts.Rest();
    // The rest must be a count byte followed by exactly that many bytes: 03 0A 0B 0C gives the map
    // 0A 0B 0C, while 03 0A 0B or an empty rest is refused.
    if (route.empty() || route.size() != ByteAt(route, 0) + 1u) return false;
    RouteAddressMap = route.substr(1);
    return true;
}
