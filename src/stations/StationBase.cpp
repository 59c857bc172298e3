/*
 * Implements the station, its loops and its lamp-mode masks. TStation owns a TLoops and a
 * TLampsMask, and each of them points back to it; the mask set asks the station for MaskWidth.
 * Queries such as Loop and LampsMaskOf depend on LoopCount and on the stored masks. Text fields
 * and street-lamp flags are read and written under the station's mutex, the numeric fields through
 * atomics, and the masks under the mask set's own mutex. An undefined standard mode gets a default
 * mask: a fixed pattern, rotated by the date's day number and repeated to the mask width.
 */
#include "stations/StationBase.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "schedules/Themes.h"

namespace {

constexpr int kPhaseCount = 3;
constexpr int kMaxAmpIndex = 27;
constexpr int kMaxZeroI = 4095;
constexpr int kStandardMaskBytes = 4;
// A pattern that does not come back within this many 2-bit steps is never rotated.
constexpr int kMaxRotationPeriod = 6;

bool ValidPhase(int phase) {
    return phase >= 1 && phase <= kPhaseCount;
}
bool ValidLampMode(int mode) {
    return mode >= 1 && mode <= kLampModeCount;
}

// Cut or padded with zero bytes to `width` bytes.
TBytes Fit(const TBytes& bytes, int width) {
    // Example: {1,2,3} fitted to width 2 gives {1,2}; fitted to width 5 it gives {1,2,3,0,0}.
    if (width <= 0) return {};
    TBytes out = bytes.substr(0, static_cast<size_t>(width));
    out.resize(static_cast<size_t>(width), '\0');
    return out;
}

// The bytes as one bit string, first byte most significant, rotated towards the end.
TBytes RotateRight(const TBytes& bytes, size_t bits) {
    const size_t total = bytes.size() * 8;
    if (total == 0) return bytes;
    TBytes out(bytes.size(), '\0');
    // Bit k is counted from the top bit of the first byte, and each set bit moves to k + bits,
    // wrapping past the end. Example: {0x80} rotated by 2 gives {0x20}, and {0x01} rotated by 2
    // gives {0x40}.
    for (size_t k = 0; k < total; ++k) {
        if (((ByteAt(bytes, k / 8) >> (7 - k % 8)) & 1) == 0) continue;
        const size_t to = (k + bits) % total;
        out[to / 8] = static_cast<char>(ByteAt(out, to / 8) | (0x80 >> (to % 8)));
    }
    return out;
}

// Smallest number of 2-bit steps that gives the pattern back, 0 when it takes more than six.
int RotationPeriod(const TBytes& pattern) {
    // Example: {0x11} becomes {0x44} after one step and {0x11} again after two, so its period is
    // 2; an all-zero pattern has period 1.
    for (int steps = 1; steps <= kMaxRotationPeriod; ++steps)
        if (RotateRight(pattern, 2 * static_cast<size_t>(steps)) == pattern) return steps;
    return 0;
}

// Lamp patterns of the standard modes 1..15, one bit pair per lamp.
struct TLampPattern {
    // Size counts the used bytes of Bytes; the remaining bytes are zero.
    std::uint8_t Size;
    std::array<std::uint8_t, 4> Bytes;
};
constexpr std::array<TLampPattern, kStandardLampModes> kStandardPatterns{{
    {1, {0x03}},
    {2, {0x43, 0x50}},
    {1, {0x01}},
    {2, {0x41, 0x52}},
    {2, {0x41, 0x50}},
    {4, {0xC1, 0xD0, 0xE2, 0xF0}},
    {1, {0x02}},
    {2, {0x42, 0x50}},
    {3, {0x83, 0x90, 0xA0}},
    {4, {0xC3, 0xD0, 0xE1, 0xF0}},
    {4, {0xC3, 0xD0, 0xE2, 0xF0}},
    {3, {0x81, 0x90, 0xA0}},
    {2, {0x43, 0x51}},
    {3, {0x82, 0x90, 0xA0}},
    {1, {0x00}},
}};

TBytes StandardPattern(int mode) {
    const TLampPattern& pattern = kStandardPatterns[static_cast<size_t>(mode - 1)];
    return TBytes(pattern.Bytes.begin(), pattern.Bytes.begin() + pattern.Size);
}

}  // namespace

// --- TLoop ---------------------------------------------------------------------------

TLoopInfo TLoop::Info() const {
    TLoopInfo info;
    // Copies the loop's values into the record through the TLoopValues base; Leading is always 1.
    static_cast<TLoopValues&>(info) = *this;
    info.Leading = 1;
    return info;
}

std::string TLoop::Phases() const {
    std::string letters;
    for (int p = 1; p <= kPhaseCount; ++p)
        if (PhaseUsed(p)) letters.push_back(static_cast<char>('A' + p - 1));
    return letters;
}

bool TLoop::PhaseUsed(int phase) const {
    return ValidPhase(phase) && Used[phase - 1];
}

int TLoop::WattMeterNumbers() const {
    int number = 0;
    // Meters outside 1..9 are skipped, so {0,5,7} gives 57.
    for (int meter : WattMeter)
        if (meter >= 1 && meter <= 9) number = number * 10 + meter;  // a meter is one digit
    return number;
}

void TLoop::SetWattMeterNumbers(const std::string& digits) {
    // The text must have one character per used phase, all digits. An empty text passes only when
    // no phase is used, and it then sets every meter to 0.
    if (digits.size() != Phases().size()) return;
    if (!digits.empty() && !IsDigits(digits)) return;
    size_t next = 0;
    for (int p = 1; p <= kPhaseCount; ++p)
        WattMeter[p - 1] = PhaseUsed(p) ? digits[next++] - '0' : 0;
}

int TLoop::AmpIndex(int phase) const {
    if (!ValidPhase(phase)) return -1;
    const int index = AmpIndexOfPhase[phase - 1];
    // An index outside 1..27, such as the default 0, reads as -1.
    return index >= 1 && index <= kMaxAmpIndex ? index : -1;
}

// --- TLoops --------------------------------------------------------------------------

TLoop* TLoops::Get(int i) const {
    // The index runs 1..16 whatever the station's loop count is; an empty slot gives nullptr.
    if (i < 1 || i > kMaxLoops) return nullptr;
    return Loops_[i - 1].get();
}

void TLoops::Set(int i, std::unique_ptr<TLoop> loop) {
    if (i < 1 || i > kMaxLoops) return;
    Loops_[i - 1] = std::move(loop);
}

// --- TLampsMask ----------------------------------------------------------------------

int TLampsMask::Width() const {
    // Without an owner the width is 0, so every mask fits to nothing and reads as undefined.
    return Owner_ ? Owner_->MaskWidth() : 0;
}

TBytes TLampsMask::Mask(int mode) const {
    if (!ValidLampMode(mode)) return {};
    std::lock_guard lock(Lock_);
    // Fitting on read as well as on store keeps each mask at the owner's current width.
    TBytes mask = Fit(Masks_[mode - 1], Width());
    return IsAllZero(mask) ? TBytes() : mask;
}

void TLampsMask::SetMask(int mode, const TBytes& bytes) {
    std::lock_guard lock(Lock_);
    StoreMask(mode, bytes);
}

void TLampsMask::StoreMask(int mode, const TBytes& bytes) {
    if (!ValidLampMode(mode)) return;
    TBytes mask = Fit(bytes, Width());
    // All-zero masks are stored empty, and Mask and IsLampModeDefined read an empty mask as
    // undefined.
    if (IsAllZero(mask)) mask.clear();
    if (Masks_[mode - 1] != mask) Masks_[mode - 1] = std::move(mask);
}

TBytes TLampsMask::Records(int first, int maskBytes) const {
    std::lock_guard lock(Lock_);
    TBytes data;
    for (int k = 1; k <= kStandardLampModes; ++k) {
        // Each record is the byte k followed by the mask of mode first + k - 1 (index first + k -
        // 2), cut or zero-padded to maskBytes; an undefined mode gives zero bytes.
        data.push_back(static_cast<char>(k));
        data += Fit(Masks_[first + k - 2], maskBytes);
    }
    return data;
}

TBytes TLampsMask::StandardMasksData() const {
    return Records(1, kStandardMaskBytes);
}
TBytes TLampsMask::CustomMasksData() const {
    return Records(kStandardLampModes + 1, Width());
}

bool TLampsMask::LoadRecords(const TBytes& bytes, int first, int maskBytes) {
    std::lock_guard lock(Lock_);
    // All fifteen modes of the block are cleared before parsing. A load that fails therefore keeps
    // only the records stored before the failure, and empty input clears the block and succeeds.
    for (int k = 0; k < kStandardLampModes; ++k) Masks_[first - 1 + k].clear();
    const size_t recordSize = static_cast<size_t>(maskBytes) + 1;
    // Standard records are 5 bytes each, so 75 bytes hold fifteen records and 74 bytes are
    // refused.
    if (bytes.size() % recordSize != 0) return false;
    for (size_t at = 0; at < bytes.size(); at += recordSize) {
        const int k = ByteAt(bytes, at);
        if (k < 1 || k > kStandardLampModes) return false;
        // Records may come in any order; a repeated k overwrites the earlier record.
        StoreMask(first + k - 1, bytes.substr(at + 1, static_cast<size_t>(maskBytes)));
    }
    return true;
}

// Standard records carry the mode number itself; custom records carry k for mode k + 15.
bool TLampsMask::LoadStandardMasks(const TBytes& bytes) {
    return LoadRecords(bytes, 1, kStandardMaskBytes);
}

bool TLampsMask::LoadCustomMasks(const TBytes& bytes) {
    return LoadRecords(bytes, kStandardLampModes + 1, Width());
}

void TLampsMask::Clear() {
    // Loading empty data clears both blocks; each load takes the lock separately.
    LoadStandardMasks({});
    LoadCustomMasks({});
}

// --- TStation ------------------------------------------------------------------------

namespace {

std::string CopyUnder(std::mutex& lock, const std::string& text) {
    std::lock_guard guard(lock);
    return text;
}

}  // namespace

TStation::TStation(const TStationInfo& info)
    : RtuKind_(info.RtuKind), StationId_(info.StationId), Loops_(this), LampsMask_(this) {
    const TDateTime created = Now();
    Status_.Created = {created, created};
    CopyFrom(info);
}

TStation::~TStation() = default;

// Runs each value through its setter, so both controller addresses reach the address listener and
// a rejected value keeps the field's current value. StationId is not copied: the constructor takes
// it, and Assign checks it.
void TStation::CopyFrom(const TStationInfo& info) {
    RtuKind_ = info.RtuKind;
    SetName(info.Name);
    SetLinkKind(info.LinkKind);
    for (int i = 1; i <= 2; ++i) SetRtuAddress(i, info.RtuAddress[i - 1]);
    SetDeviceId(info.DeviceId);
    SetPhoneNumber(info.PhoneNumber);
    for (int i = 1; i <= kPhaseCount; ++i) SetZeroI(i, info.ZeroI[i - 1]);
    Carried_ = info.Carried;
}

std::int32_t TStation::RtuAddress(int i) const {
    return i == 1 || i == 2 ? RtuAddress_[i - 1].load() : 0;
}

std::int32_t TStation::ZeroI(int i) const {
    return ValidPhase(i) ? ZeroI_[i - 1] : 0;
}

void TStation::SetStationId(std::int32_t id) {
    StationId_ = id;
}
std::string TStation::Name() const {
    return CopyUnder(Lock_, Name_);
}
std::string TStation::DeviceId() const {
    return CopyUnder(Lock_, DeviceId_);
}
std::string TStation::PhoneNumber() const {
    return CopyUnder(Lock_, PhoneNumber_);
}
std::string TStation::IpAddress() const {
    return CopyUnder(Lock_, IpAddress_);
}

void TStation::SetName(const std::string& name) {
    std::lock_guard lock(Lock_);
    Name_ = name;
}

void TStation::SetLinkKind(int kind) {
    LinkKind_ = static_cast<std::uint8_t>(kind);
    // Radio gives frame format 1, SMS gives 5, and GPRS or any other kind gives 6.
    FrameFormat_ = kind == kLinkRadio ? 1 : kind == kLinkSms ? 5 : 6;
}

void TStation::SetRtuAddress(int i, std::int32_t address) {
    if (i != 1 && i != 2) return;
    RtuAddress_[i - 1] = address;
    // The listener hears every call with a valid i, whether or not the value changed.
    if (AddressListener_) AddressListener_(i, address);
}

void TStation::SetAddressListener(std::function<void(int, std::int32_t)> listener) {
    AddressListener_ = std::move(listener);
}

void TStation::SetPhoneNumber(const std::string& number) {
    if (!number.empty() && !IsDigits(number)) return;
    std::lock_guard lock(Lock_);
    PhoneNumber_ = number;
}

void TStation::SetDeviceId(const std::string& id) {
    std::lock_guard lock(Lock_);
    DeviceId_ = id;
}
void TStation::SetIpAddress(const std::string& address) {
    std::lock_guard lock(Lock_);
    IpAddress_ = address;
}
void TStation::SetIpPort(std::int32_t port) {
    IpPort_ = port;
}

void TStation::SetZeroI(int i, std::int32_t value) {
    // A phase out of range or a value outside 0..4095 is ignored.
    if (ValidPhase(i) && value >= 0 && value <= kMaxZeroI) ZeroI_[i - 1] = value;
}

void TStation::SetStreetLampMask(std::uint16_t mask) {
    std::lock_guard lock(Lock_);
    for (int i = 1; i <= kMaxLoops; ++i)
        if (TLoop* loop = Loops_.Get(i)) loop->IsStreetLamp = (mask >> (i - 1)) & 1;
}

void TStation::SetStreetLampLoop(int i, bool streetLamp) {
    std::lock_guard lock(Lock_);
    if (TLoop* loop = Loops_.Get(i)) loop->IsStreetLamp = streetLamp;
}

std::uint16_t TStation::StreetLampMask() const {
    std::lock_guard lock(Lock_);
    std::uint16_t mask = 0;
    for (int i = 1; i <= kMaxLoops; ++i) {
        const TLoop* loop = Loops_.Get(i);
        if (loop && loop->IsStreetLamp) mask = static_cast<std::uint16_t>(mask | (1u << (i - 1)));
    }
    return mask;
}

void TStation::Assign(const TStationInfo& info) {
    if (info.StationId == StationId_) CopyFrom(info);
}

TStationInfo TStation::Info() const {
    TStationInfo info;
    info.RtuKind = RtuKind_;
    info.StationId = StationId_;
    info.Name = Name();
    // The atomics are read directly, while Name, DeviceId and PhoneNumber each take the lock
    // separately.
    info.RtuAddress = {RtuAddress_[0].load(), RtuAddress_[1].load()};
    info.LinkKind = LinkKind_;
    info.DeviceId = DeviceId();
    info.PhoneNumber = PhoneNumber();
    info.ZeroI = ZeroI_;
    info.Carried = Carried_;
    return info;
}

TLoop* TStation::Loop(int i) const {
    // The loop count caps the index, so slots past it read as absent even when they hold a loop.
    if (i < 1 || i > std::min<int>(LoopCount_, kMaxLoops)) return nullptr;
    return Loops_.Get(i);
}

bool TStation::FindPhaseOfAmpIndex(int ampIndex, int& loop, int& phase) const {
    // The fallback answer is set before the range check: ampIndex 5 gives loop 2, phase 2. That
    // answer stays when no loop's phase claims the index, and it is also left set when the index
    // is out of range and the function returns false.
    loop = (ampIndex - 1) / kPhaseCount + 1;
    phase = (ampIndex - 1) % kPhaseCount + 1;
    // Valid indexes run 1..3 per counted loop, so 1..24 for eight loops.
    if (ampIndex < 1 || ampIndex > kPhaseCount * LoopCount_) return false;
    for (int i = 1; i <= LoopCount_; ++i) {
        const TLoop* candidate = Loop(i);
        if (candidate == nullptr) continue;
        for (int p = 1; p <= kPhaseCount; ++p) {
            if (candidate->AmpIndex(p) == ampIndex) {
                loop = i;
                phase = p;
                return true;
            }
        }
    }
    return true;
}

bool TStation::IsLampModeDefined(int mode) const {
    return !LampsMask_.Mask(mode).empty();
}

TBytes TStation::LampsMaskOf(int mode, TDateTime date) const {
    TBytes mask = LampsMask_.Mask(mode);
    // An undefined custom mode gets MaskWidth bytes of 0xFF from DefaultLampsMask.
    return mask.empty() ? DefaultLampsMask(mode, date, MaskWidth_) : mask;
}

bool TStation::IsRtuKind6() const {
    // Kinds 3, 5 and 6 count here.
    return RtuKind_ == 3 || RtuKind_ == 5 || RtuKind_ == 6;
}

bool TStation::LoopHasWattMeter(int loop) const {
    const TLoop* candidate = Loop(loop);
    if (candidate == nullptr) return false;
    // The loop counts when any of its three meter numbers passes the virtual IsWattMeterNumber:
    // 4..8 here, 1..8 on a generation-6 station.
    return std::any_of(candidate->WattMeter.begin(), candidate->WattMeter.end(),
                       [this](int meter) { return IsWattMeterNumber(meter); });
}

TBytes TStation::DefaultLampsMask(int mode, TDateTime date, int width) {
    if (width <= 0) return {};
    if (mode < 1 || mode > kStandardLampModes) return TBytes(static_cast<size_t>(width), '\xFF');
    TBytes pattern = StandardPattern(mode);
    // Date 0 and non-finite dates leave the pattern unrotated, and so does a period of 0.
    if (date != 0 && std::isfinite(date)) {
        const int period = RotationPeriod(pattern);
        if (period > 0) {
            // fmod keeps dates before 1899-12-30 and absurd values well defined.
            double shift = std::fmod(std::floor(date), period);
            // Example: period 2 and date 7.5 give floor 7, and 7 mod 2 = 1 step; date -3 gives an
            // fmod of -1, which is moved to 1.
            if (shift < 0) shift += period;
            pattern = RotateRight(pattern, 2 * static_cast<size_t>(shift));
        }
    }
    TBytes mask;
    while (mask.size() < static_cast<size_t>(width)) mask += pattern;
    return mask.substr(0, static_cast<size_t>(width));
}

TBytes TStation::DefaultLampsPattern(int mode) {
    if (mode < 1 || mode > kStandardLampModes) return {};
    return StandardPattern(mode);
}

// --- Schedules ---------------------------------------------------------------------------

TStation::TLoopTimes TStation::DescribeLoopTimes(int, const TRtu6TimeTable&) const {
    return {};
}

TStation::TLoopTimes TStation::DescribeLoopStatus(int, const TRtu6TimeStatusTable&) const {
    return {};
}

