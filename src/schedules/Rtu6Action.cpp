/*
 * Builds, reads and describes the six-byte switching actions. The flags byte holds the on bit, a
 * three-bit time kind and a four-bit reference; the next two bytes hold the hour and minute in
 * BCD, then come two loop-set bytes and a lamp byte with given, custom-bank and saving bits over a
 * four-bit mode. MakeOn and MakeOff use SetTimeFromMode to turn an entry's time mode into a time
 * kind, then set one loop bit and, for a switch-on, the lamp mode. OnTimeOf and OffTimeOf chain
 * each entry's effective time from the one before it, using today's sunset and sunrise, and the
 * Describe functions turn a time setting into display text.
 */
#include "schedules/Rtu6Action.h"

#include "platform/CheckError.h"
#include "schedules/NightAxis.h"
#include "schedules/SunTimes.h"

namespace {

constexpr std::uint8_t kOnBit = 0x80;
constexpr std::uint8_t kKindBits = 0x70;
constexpr std::uint8_t kRefBits = 0x0F;
constexpr std::uint8_t kLampGiven = 0x80;
constexpr std::uint8_t kCustomBank = 0x40;
constexpr std::uint8_t kSavingBit = 0x20;
constexpr std::uint8_t kModeBits = 0x0F;
// Hour() reports this for a non-BCD hour byte and for any BCD hour above 23, so IsValid fails for
// both.
constexpr int kInvalidHour = 25;
const TDateTime kNoon = 0.5;  // exact in binary

const char* const kTimeModeError = "时间模式错误.";

// The byte is checked as one character of text, so the BCD test is IsBcdText's rule; Hour passes
// 25 and Minute passes 0 as the fallback.
int BcdValue(std::uint8_t b, int notBcd) {
    const char c = static_cast<char>(b);
    return IsBcdText(std::string_view(&c, 1)) ? FromBcd(b) : notBcd;
}

void SetBits(std::uint8_t& byte, std::uint8_t bits, bool on) {
    byte = static_cast<std::uint8_t>(on ? byte | bits : byte & ~bits);
}

// Effective time on the night axis of one time setting; `previous` is the effective time of
// the action a relative time counts from, `sun` the night time of sunset (switch-on) or
// sunrise (switch-off) that mode 0 stands for.
TDateTime EffectiveTime(int mode, TDateTime time, TDateTime previous, TDateTime sun) {
    // Relative modes use the time cut to whole minutes, while the fixed mode passes the
    // untruncated time to NightTime.
    const TDateTime d = TruncToMinute(time);
    const TDateTime sunset = NightTime(TodaySunset());
    const TDateTime sunrise = NightTime(TodaySunrise());
    switch (mode) {
        case kModeSun:
            return sun;
        case kModeFixed:
            return NightTime(time);
        case kModeAfterPrevious:
            return NightTime(d + previous);
        case kModeBeforeSunset:
            // For example, sunset 18:30 and a setting of 0:45 give 17:45 before it is placed on
            // the night axis.
            return NightTime(sunset - d);
        case kModeAfterSunset:
            return NightTime(d + sunset);
        case kModeBeforeSunrise:
            return NightTime(sunrise - d);
        case kModeAfterSunrise:
            return NightTime(d + sunrise);
        default:
            // For a mode outside 0..6 the time mode error is raised; CheckPairs and
            // CheckStreetLamp catch it as TCheckError and show its text.
            RaiseError(kTimeModeError);
    }
}

// Entry k counts only while entry 1 is also in use, because an unused entry 1 means the loop has
// no schedule at all.
bool EntryInUse(const TOnOffInfo& entries, int k) {
    return k >= 1 && k <= kEntriesPerLoop && entries.Entry(1).IsUsed && entries.Entry(k).IsUsed;
}

// Kind and time of a switch-on or switch-off from an entry's time setting; false for a
// relative time without a previous action or a mode outside 0..6.
bool SetTimeFromMode(TRtu4Action& action, int mode, TDateTime t, int ref, bool on) {
    // Mode 0 means sunset for a switch-on and sunrise for a switch-off, picked by `on`; a relative
    // time needs a preceding action, so ref -1 fails.
    switch (mode) {
        case kModeSun:
            on ? action.AtSunset() : action.AtSunrise();
            return true;
        case kModeFixed:
            action.AtTime(t);
            return true;
        case kModeAfterPrevious:
            if (ref == -1) return false;
            action.AfterAction(ref, t);
            return true;
        case kModeBeforeSunset:
            action.BeforeSunset(t);
            return true;
        case kModeAfterSunset:
            action.AfterSunset(t);
            return true;
        case kModeBeforeSunrise:
            action.BeforeSunrise(t);
            return true;
        case kModeAfterSunrise:
            action.AfterSunrise(t);
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---- TRtu4Action --------------------------------------------------------------------------

void TRtu4Action::AssignTo(TIDataObj& target) const {
    // Only the flags, hour and minute bytes are copied; a target that is not a TRtu4Action is left
    // unchanged.
    if (auto* action = dynamic_cast<TRtu4Action*>(&target)) {
        action->Flags_ = Flags_;
        action->HourBcd_ = HourBcd_;
        action->MinuteBcd_ = MinuteBcd_;
    }
}

void TRtu4Action::Reset() {
    // All zero is a switch-off of kind 0 (at sunset) at 00:00 with reference 0.
    Flags_ = HourBcd_ = MinuteBcd_ = 0;
}

void TRtu4Action::SetOn(bool on) {
    SetBits(Flags_, kOnBit, on);
}

void TRtu4Action::SetTimeKind(int kind) {
    // The kind is shifted into bits 4-6 and masked, so kind 5 becomes 0x50 and a kind of 8 or more
    // loses its high bits (8 gives 0).
    Flags_ = static_cast<std::uint8_t>((Flags_ & ~kKindBits) | ((kind << 4) & kKindBits));
}

void TRtu4Action::SetRefIndex(int n) {
    // Only the low nibble is kept, so a reference of 17 is stored as 1.
    Flags_ = static_cast<std::uint8_t>((Flags_ & ~kRefBits) | (n & kRefBits));
}

int TRtu4Action::Hour() const {
    const int hour = BcdValue(HourBcd_, kInvalidHour);
    return hour > 23 ? kInvalidHour : hour;
}

int TRtu4Action::Minute() const {
    return BcdValue(MinuteBcd_, 0);
}

TDateTime TRtu4Action::TimeOfDay() const {
    // IsValid also checks the minute, so a minute byte of 0x75 (75) raises here as well.
    if (!IsValid()) RaiseError();
    return EncodeTime(Hour(), Minute(), 0);
}

void TRtu4Action::SetTime(TDateTime t) {
    // A part that is out of range leaves the old byte unchanged instead of storing a bad BCD
    // value.
    const TTimeParts parts = DecodeTime(t);
    if (parts.Hour < 24) HourBcd_ = ToBcd(parts.Hour);
    if (parts.Minute < 60) MinuteBcd_ = ToBcd(parts.Minute);
}

// A kind that is not relative gets reference 0 from the default argument, which clears any
// reference left from an earlier kind.
void TRtu4Action::SetTimed(int kind, TDateTime t, int ref) {
    SetTimeKind(kind);
    SetTime(t);
    SetRefIndex(ref);
}

void TRtu4Action::AtSunset() {
    // The sun kinds carry no time, so 00:00 is stored.
    SetTimed(kKindAtSunset, 0);
}
void TRtu4Action::AtSunrise() {
    SetTimed(kKindAtSunrise, 0);
}
void TRtu4Action::AtTime(TDateTime t) {
    SetTimed(kKindAtTime, t);
}
// The duration is stored as an hour and minute like a time of day, so a relative time always fits
// within 23:59.
void TRtu4Action::AfterAction(int ref, TDateTime duration) {
    SetTimed(kKindAfterAction, duration, ref);
}
void TRtu4Action::BeforeSunset(TDateTime duration) {
    SetTimed(kKindBeforeSunset, duration);
}
void TRtu4Action::AfterSunset(TDateTime duration) {
    SetTimed(kKindAfterSunset, duration);
}
void TRtu4Action::BeforeSunrise(TDateTime duration) {
    SetTimed(kKindBeforeSunrise, duration);
}
void TRtu4Action::AfterSunrise(TDateTime duration) {
    SetTimed(kKindAfterSunrise, duration);
}

// ---- TRtu6Action --------------------------------------------------------------------------

void TRtu6Action::AssignTo(TIDataObj& target) const {
    // Whole-object assignment copies all six bytes, the loop set and the lamp byte included.
    if (auto* action = dynamic_cast<TRtu6Action*>(&target)) *action = *this;
}

std::uint16_t TRtu6Action::GetLoops() const {
    return static_cast<std::uint16_t>(LoopsHigh_ << 8 | LoopsLow_);
}

void TRtu6Action::SetLoops(std::uint16_t loops) {
    LoopsHigh_ = static_cast<std::uint8_t>(loops >> 8);
    LoopsLow_ = static_cast<std::uint8_t>(loops & 0xFF);
}

// Positions are 1-based in wire order, so Encode can loop from 1 to kActionSize.
std::uint8_t TRtu6Action::GetByte(int pos) const {
    switch (pos) {
        case 1:
            return Flags_;
        case 2:
            return HourBcd_;
        case 3:
            return MinuteBcd_;
        case 4:
            return LoopsHigh_;
        case 5:
            return LoopsLow_;
        case 6:
            return Lamp_;
        default:
            return 0;
    }
}

void TRtu6Action::Reset() {
    TRtu4Action::Reset();
    LoopsHigh_ = LoopsLow_ = Lamp_ = 0;
}

bool TRtu6Action::LoadFromBytes(const TBytes& bytes) {
    // Resetting first means that a wrong length, or bytes that fail IsValid, leave six zero bytes
    // behind; IsValid looks only at the hour and minute, so the flags, loop and lamp bytes may
    // hold any value.
    Reset();
    if (bytes.size() != kActionSize) return false;
    Flags_ = ByteAt(bytes, 0);
    HourBcd_ = ByteAt(bytes, 1);
    MinuteBcd_ = ByteAt(bytes, 2);
    LoopsHigh_ = ByteAt(bytes, 3);
    LoopsLow_ = ByteAt(bytes, 4);
    Lamp_ = ByteAt(bytes, 5);
    if (IsValid()) return true;
    Reset();
    return false;
}

TBytes TRtu6Action::Encode() const {
    TBytes bytes;
    for (int pos = 1; pos <= kActionSize; ++pos) bytes.push_back(static_cast<char>(GetByte(pos)));
    return bytes;
}

// The whole loop set is replaced by one bit, so loop 3 gives 0x0004; loops outside 1..16 fail.
bool TRtu6Action::SetLoopOf(int loop) {
    if (loop < 1 || loop > 16) return false;
    SetLoops(static_cast<std::uint16_t>(1u << (loop - 1)));
    return true;
}

bool TRtu6Action::MakeOn(const TOnceOnOffInfo& entry, int loop, bool withLampMode, int ref) {
    // Reset clears any loops and lamp mode left from earlier use before the on bit and time are
    // set.
    Reset();
    SetOn(true);
    if (!SetTimeFromMode(*this, entry.OnTimeMode, entry.OnTime, ref, true)) return false;
    if (!SetLoopOf(loop)) return false;
    if (!withLampMode) {
        ClearLampMode();
        return true;
    }
    if (entry.LampsMode < 1 || entry.LampsMode > kLastLampMode) RaiseError();
    // Modes 1..15 go to the standard bank as they are, and modes 16..30 go to the custom bank less
    // 15: mode 18 gives custom 3 and lamp byte 0xC3, or 0xE3 with saving.
    if (entry.LampsMode <= kLastStandardMode)
        SetStandardMode(entry.LampsMode);
    else
        SetCustomMode(entry.LampsMode - kLastStandardMode);
    SetSaving(entry.Saving);
    return true;
}

bool TRtu6Action::MakeOff(const TOnceOnOffInfo& entry, int loop, int ref) {
    // After Reset the on bit stays clear and the lamp byte stays zero, so a switch-off never
    // carries a lamp mode.
    Reset();
    if (!SetTimeFromMode(*this, entry.OffTimeMode, entry.OffTime, ref, false)) return false;
    return SetLoopOf(loop);
}

bool TRtu6Action::SameAs(const TIDataObj& other) const {
    const auto* action = dynamic_cast<const TRtu6Action*>(&other);
    // The comparison is of encoded bytes, so a plain TRtu4Action or any other type never compares
    // equal.
    return action && Encode() == action->Encode();
}

int TRtu6Action::LampMode() const {
    if (!HasLampMode()) return 1;
    // The custom bank is shifted back by 15, so lamp byte 0xC3 reads as mode 18.
    return IsCustomBank() ? ModeNumber() + kLastStandardMode : ModeNumber();
}

void TRtu6Action::SetStandardMode(int n) {
    // An n outside 0..15 keeps the old mode bits, but the lamp mode is still marked as given and
    // set to the standard bank.
    if (n >= 0 && n < 16) Lamp_ = static_cast<std::uint8_t>((Lamp_ & ~kModeBits) | n);
    Lamp_ = static_cast<std::uint8_t>((Lamp_ & ~kCustomBank) | kLampGiven);
}

void TRtu6Action::SetCustomMode(int n) {
    // n is masked to four bits, so 16 would be stored as 0.
    Lamp_ = static_cast<std::uint8_t>((Lamp_ & ~kModeBits) | (n & kModeBits));
    Lamp_ |= kCustomBank | kLampGiven;
}

void TRtu6Action::SetSaving(bool saving) {
    SetBits(Lamp_, kSavingBit, saving);
}

void TRtu6Action::ClearLampMode() {
    // The saving bit is left alone; only the mode, bank and given bits are cleared.
    Lamp_ = static_cast<std::uint8_t>(Lamp_ & ~(kModeBits | kCustomBank | kLampGiven));
}

// ---- Names and texts ----------------------------------------------------------------------

const std::array<std::string, kLastLampMode + 1> LampsModeNames = {
    "",           "全亮",       "隔杆亮",   "大灯",    "交叉亮",   "大灯隔杆",   "隔杆交叉",
    "小灯",       "小灯隔杆亮", "隔两杆亮", "隔杆亮1", "隔杆亮2",  "大灯隔两杆", "隔杆灭小灯",
    "小灯隔两杆", "全灭",       "自定义1",  "自定义2", "自定义3",  "自定义4",    "自定义5",
    "自定义6",    "自定义7",    "自定义8",  "自定义9", "自定义10", "自定义11",   "自定义12",
    "自定义13",   "自定义14",   "自定义15"};

TDateTime OnTimeOf(const TOnOffInfo& entries, int k, TDateTime prevOff) {
    if (!EntryInUse(entries, k)) return 0;
    const TOnceOnOffInfo& entry = entries.Entry(k);
    // The first switch-on has no switch-off before it: "after the previous" means sunset.
    const int mode = entry.OnTimeMode == kModeAfterPrevious && k == 1 ? kModeSun : entry.OnTimeMode;
    // The switch-on's reference point is sunset, and relative modes count from the previous
    // entry's effective switch-off.
    return EffectiveTime(mode, entry.OnTime, prevOff, NightTime(TodaySunset()));
}

TDateTime OffTimeOf(const TOnOffInfo& entries, int k, TDateTime onTime) {
    if (!EntryInUse(entries, k)) return 0;
    const TOnceOnOffInfo& entry = entries.Entry(k);
    // The switch-off's reference point is sunrise, and "after the previous" counts from this
    // entry's own effective switch-on.
    return EffectiveTime(entry.OffTimeMode, entry.OffTime, onTime, NightTime(TodaySunrise()));
}

std::string LampModeText(int mode, bool saving) {
    const int shown = mode >= 1 && mode <= kLastLampMode ? mode : 1;
    return LampsModeNames[static_cast<size_t>(shown)] + (saving ? "(节能)" : "");
}

std::string DurationText(TDateTime t) {
    const TTimeParts parts = DecodeTime(t);
    const std::string hours = std::to_string(parts.Hour);
    const std::string minutes = std::to_string(parts.Minute);
    // Only the hour and minute are shown, so 0:00 yields "0分钟" and seconds are dropped.
    if (parts.Hour == 0) return minutes + "分钟";
    if (parts.Minute != 0) return hours + "小时" + minutes + "分";
    return hours + "小时";
}

std::string DayPartPrefix(TDateTime t) {
    // The time is cut to the minute first, so 00:00 itself gets "次日", 07:59 gets "凌晨", 08:00 gets
    // "次日", and 12:00 or later gets no prefix.
    const TDateTime minute = TruncToMinute(t);
    if (minute > 0 && minute < EncodeTime(8, 0, 0)) return "凌晨";
    if (minute < kNoon) return "次日";
    return "";
}

std::string DescribeTime(int mode, TDateTime t) {
    switch (mode) {
        // Mode 0 here names sunset and sunrise together; DescribeOn and DescribeOff each give the
        // one side that applies.
        case kModeSun:
            return "日落/日出";
        case kModeFixed:
            return DayPartPrefix(t) + FormatDateTime("hh:nn", t);
        case kModeAfterPrevious:
            return DurationText(t) + " 后";
        case kModeBeforeSunset:
            return "日落前" + DurationText(t);
        case kModeAfterSunset:
            return "日落后" + DurationText(t);
        case kModeBeforeSunrise:
            return "日出前" + DurationText(t);
        case kModeAfterSunrise:
            return "日出后" + DurationText(t);
        // An unknown mode gives empty text rather than raising, unlike EffectiveTime.
        default:
            return "";
    }
}

std::string DescribeOn(int mode, TDateTime t) {
    return mode == kModeSun ? "日落" : DescribeTime(mode, t);
}

std::string DescribeOff(int mode, TDateTime t) {
    return mode == kModeSun ? "日出" : DescribeTime(mode, t);
}
