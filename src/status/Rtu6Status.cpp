/*
 * Keeps a generation-6 controller's last reported state in a 432-byte image: loop status in bytes
 * 0..77 (header, LCU bytes and two-byte analog slots, with the alarm count at 77), five-byte
 * alarms from 78, and the meter count at 398 with four-byte meter records from 399. Each of the
 * three decoders first zeros its own region, checks the reply's length and counts, then copies it
 * in; after a failed check the region stays zero and the accessors report counts of 0. The
 * accessors decode slots through the WireValue helpers, and the text methods build the status-page
 * lines from those accessors. SaveToDatabase stores the whole image with a CRC as hex text.
 */
#include "status/Rtu6Status.h"

#include <algorithm>

#include "base/Logs.h"
#include "platform/Encoding.h"
#include "protocol/Frame.h"
#include "protocol/MeterFrames.h"
#include "protocol/WireValues.h"
#include "stations/DataIntf.h"
#include "stations/StationBase.h"

namespace {

// Layout of the status image.
constexpr size_t kLightOffset = 5;
// Header byte 7 is the number of LCU status bytes that follow the header in the reply, at most
// kMaxLcuBytes.
constexpr size_t kLcuCountOffset = 7;
constexpr size_t kChannelCountOffset = 8;
constexpr size_t kHeaderSize = 9;  // input, output, door, light, lamp and channel counts
constexpr size_t kLcuBytesOffset = 9;
constexpr size_t kMaxLcuBytes = 4;
constexpr size_t kLoopStatusSize = 78;  // bytes 0..77, the alarm count included
constexpr size_t kAlarmCountOffset = 77;
constexpr size_t kAlarmsOffset = 78;
constexpr size_t kAlarmSize = 5;
constexpr size_t kMeterCountOffset = 398;
constexpr size_t kMetersOffset = 399;
constexpr size_t kMeterSize = 4;

// Analog channels: slots 1-3 are the phase voltages, slot 3 + k is current input k.
constexpr int kPhaseCount = 3;
constexpr int kMinChannels = 3;
constexpr int kMaxChannels = 32;
// Slot s occupies bytes 11+2s and 12+2s: slot 1 is at 13, slot 32 at 75..76, so all 32 slots end
// before the alarm count at 77.
constexpr size_t SlotOffset(int slot) {
    return 11 + 2 * static_cast<size_t>(slot);
}

// Controllers read three-meter cabinets with the 2007 protocol, all others with 1997.
constexpr int kMetersOf2007Layout = 3;

const char* const kAlarmKindNames[] = {"箱变门开", "线缆报警", "回路故障", "夜间灭灯", "电压过低",
                                       "电压过高", "缺相故障", "柜门开启", "方案错误", "通讯故障"};
constexpr int kKindBits = 8;
constexpr size_t kEmptyAlarmWidth = 16;  // "mm-dd hh:nn kind" has no less
constexpr int kCurrentsPerLine = 6;
constexpr int kMetersOnFirstLine = 4;
constexpr double kCurrentRatio = 5;  // the current inputs sit behind 5:1 transformers

const char* const kLineEnd = "\r\n";

// The low byte is shown before the high byte, each passed through ReverseBits8 first.
std::string StateBits(std::uint16_t word) {
    return BitsText(ReverseBits8(word & 0xFF)) + " " + BitsText(ReverseBits8(word >> 8));
}

std::string KindNames(std::uint8_t kinds) {
    std::string names;
    // Bit kind-1 set adds the name of kind; e.g. 0x05 gives kinds 1 and 3, joined by a comma. A
    // byte holds only kinds 1..8, so names 9 and 10 never come from here.
    for (int kind = 1; kind <= kKindBits; ++kind) {
        if (!(kinds & (1u << (kind - 1)))) continue;
        if (!names.empty()) names += ",";
        names += TRtu6Status::AlarmKindName(kind);
    }
    return names;
}

// The image slot of analog channel c: current inputs go to the loop and phase the station
// wires them to, as far as the image has room for that loop.
int ChannelSlot(int channel, const TStation& station) {
    // Channels 1..3 keep their own slots as the phase voltages. Current input channel-3 goes to
    // slot 3 + 3(loop-1) + phase, e.g. loop 2 phase 1 gives slot 7; an unmapped input or a slot
    // past 32 keeps the channel's own number.
    if (channel <= kPhaseCount) return channel;
    int loop = 0, phase = 0;
    if (!station.FindPhaseOfAmpIndex(channel - kPhaseCount, loop, phase)) return channel;
    const int slot = kPhaseCount + kPhaseCount * (loop - 1) + phase;
    return slot <= kMaxChannels ? slot : channel;
}

}  // namespace

TRtu6Status::TRtu6Status() {
    // Clear zeros the image and the history, so a new status reports counts of 0 and an Updated of
    // 0.
    Clear();
}

void TRtu6Status::Clear() {
    TRtuStatus::Clear();
    Data.fill(0);
    History.Clear();
}

// The history copies itself through its own AssignTo.
void TRtu6Status::AssignTo(TRtu6Status& target) const {
    target.Updated = Updated;
    target.Data = Data;
    History.AssignTo(target.History);
    target.IsAlarmReport = IsAlarmReport;
}

std::string TRtu6Status::AlarmKindName(int kind) {
    // Kinds outside 1..10 give an empty name.
    constexpr int count = static_cast<int>(std::size(kAlarmKindNames));
    return kind >= 1 && kind <= count ? kAlarmKindNames[kind - 1] : "";
}

// --- Image access -------------------------------------------------------------------------

std::uint16_t TRtu6Status::Word(size_t offset) const {
    // High byte first: bytes 0x01, 0x2C give 300.
    return static_cast<std::uint16_t>(Data[offset] * 256 + Data[offset + 1]);
}

void TRtu6Status::SetWord(size_t offset, int value) {
    Data[offset] = static_cast<std::uint8_t>(value >> 8);
    Data[offset + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

TBytes TRtu6Status::ImageBytes(size_t offset, size_t count) const {
    // Callers keep offset plus count within kImageSize; the farthest read is meter 8's record,
    // ending at byte 430.
    return TBytes(reinterpret_cast<const char*>(Data.data()) + offset, count);
}

int TRtu6Status::LightLevel() const {
    return WireValue::Rtu6::DecodeRaw12(ImageBytes(kLightOffset, 2));
}

TBytes TRtu6Status::LcuStatusBytes() const {
    return ImageBytes(kLcuBytesOffset, kMaxLcuBytes);
}

double TRtu6Status::Voltage(int phase) const {
    return WireValue::Rtu6::DecodeVoltage(ImageBytes(SlotOffset(phase), 2));
}

double TRtu6Status::Current(int k) const {
    // Current k sits in slot 3+k, so k 1..29 covers slots 4..32; the decoded reading is multiplied
    // by the 5:1 transformer ratio.
    if (k < 1 || k > kMaxCurrents) return 0;
    return kCurrentRatio * WireValue::Rtu6::DecodeCurrent(ImageBytes(SlotOffset(kPhaseCount + k), 2));
}

int TRtu6Status::AlarmCount() const {
    // A count byte outside 1..64 reads as no alarms, so loops bounded by AlarmCount never pass the
    // 64 alarm slots.
    const int n = Data[kAlarmCountOffset];
    return n >= 1 && n <= kMaxAlarms ? n : 0;
}

std::optional<TRtuAlarm> TRtu6Status::Alarm(int k) const {
    if (k < 1 || k > AlarmCount()) return std::nullopt;
    // Alarm k starts at 78 + 5(k-1): four BCD stamp bytes, then the kind byte at offset+4; a kind
    // byte of 0 means no alarm.
    const size_t offset = kAlarmsOffset + kAlarmSize * static_cast<size_t>(k - 1);
    const std::uint8_t kinds = Data[offset + 4];
    if (kinds == 0) return std::nullopt;
    const auto parts = ReadBcdStamp(ImageBytes(offset, 4));
    if (!parts) return std::nullopt;
    // The stamp carries no year; StampDateTime places it in this year or the last.
    const auto time = StampDateTime(*parts, Today());
    if (!time) {
        // Reached only when the stamp passed ReadBcdStamp's range checks but names no real date.
        ShowError("Error data in GetWarnings.", "");
        return std::nullopt;
    }
    return TRtuAlarm{kinds, *time};
}

int TRtu6Status::MeterCount() const {
    const int n = Data[kMeterCountOffset];
    return n >= 1 && n <= kMaxMeters ? n : 0;
}

double TRtu6Status::Energy(int k) const {
    // Any k outside 1..MeterCount gives 0.
    if (k < 1 || k > MeterCount()) return 0;
    const size_t offset = kMetersOffset + kMeterSize * static_cast<size_t>(k - 1);
    return WireValue::Meter::DecodeEnergy(ImageBytes(offset, kMeterSize));
}

std::optional<double> TRtu6Status::MeterReading(int k) const {
    if (k < 1 || k > MeterCount()) return std::nullopt;
    const TBytes bytes =
        ImageBytes(kMetersOffset + kMeterSize * static_cast<size_t>(k - 1), kMeterSize);
    // Four zero bytes are what DecodeEnergyData leaves for a meter whose reply held no reading, so
    // they mean none rather than 0 kWh.
    if (bytes == TBytes(kMeterSize, '\0')) return std::nullopt;
    return WireValue::Meter::TryDecodeEnergy(bytes);
}

// --- Decoders -----------------------------------------------------------------------------

void TRtu6Status::ClearLoopStatus() {
    // Zeros bytes 0..77, the alarm count byte included, so right after a loop decode AlarmCount
    // reads 0 until the alarms are decoded again.
    std::fill_n(Data.begin(), kLoopStatusSize, 0);
}

void TRtu6Status::ClearAlarms() {
    // Clears the count byte at 77 and the 64 five-byte alarms through byte 397.
    std::fill_n(Data.begin() + kAlarmCountOffset, 1 + kAlarmSize * kMaxAlarms, 0);
}

void TRtu6Status::ClearEnergy() {
    // Clears the count byte at 398 and the eight four-byte records through byte 430.
    std::fill_n(Data.begin() + kMeterCountOffset, 1 + kMeterSize * kMaxMeters, 0);
}

bool TRtu6Status::DecodeLoopStatus(const TBytes& data, const TStation* station) {
    ClearLoopStatus();
    // A missing station or a reply shorter than nine bytes fails with the region already zero.
    if (station == nullptr || data.size() < kHeaderSize) return false;
    // The header goes in first because StoreChannels reads the LCU and channel counts from the
    // image.
    std::copy_n(data.begin(), kHeaderSize, Data.begin());
    if (!StoreChannels(data, *station)) {
        // A check that fails after the header copy zeros the region again, so no partial status
        // remains.
        ClearLoopStatus();
        return false;
    }
    return true;
}

bool TRtu6Status::StoreChannels(const TBytes& data, const TStation& station) {
    const size_t lcuBytes = Data[kLcuCountOffset];
    // The reply must be 9 header bytes, the LCU bytes, then 2 bytes per channel; e.g. 2 LCU bytes
    // and 6 channels need exactly 9 + 2 + 12 = 23 bytes, any other length fails.
    if (lcuBytes > kMaxLcuBytes || data.size() < kHeaderSize + lcuBytes) return false;
    std::copy_n(data.begin() + kHeaderSize, lcuBytes, Data.begin() + kLcuBytesOffset);

    const int channels = Data[kChannelCountOffset];
    const size_t first = kHeaderSize + lcuBytes;
    if (channels < kMinChannels || channels > kMaxChannels) return false;
    if (data.size() != first + 2 * static_cast<size_t>(channels)) return false;
    for (int c = 1; c <= channels; ++c) {
        const size_t value = first + 2 * static_cast<size_t>(c - 1);
        const size_t slot = SlotOffset(ChannelSlot(c, station));
        Data[slot] = ByteAt(data, value) & 0x7F;  // bit 7 flags the channel, not the value
        Data[slot + 1] = ByteAt(data, value + 1);
    }
    // Zero offsets are subtracted only after every channel is stored, since they work on the
    // mapped slots.
    CorrectZeroReadings(channels, station);
    return true;
}

void TRtu6Status::CorrectZeroReadings(int channels, const TStation& station) {
    const auto subtract = [this](int slot, int zero) {
        // The result is clamped at 0: a raw word of 5 with a zero offset of 8 stores 0. Slots 1..3
        // use the station's ZeroI for that phase.
        SetWord(SlotOffset(slot), std::max(0, Word(SlotOffset(slot)) - zero));
    };
    for (int phase = 1; phase <= kPhaseCount; ++phase) subtract(phase, station.ZeroI(phase));
    for (int slot = kPhaseCount + 1; slot <= channels; ++slot) {
        // Inverts the slot mapping: slot 8 gives (8-4)/3+1 = loop 2 and (8-4)%3+1 = phase 2. Only
        // loops in use with a positive offset are corrected.
        const int loopNumber = (slot - kPhaseCount - 1) / kPhaseCount + 1;
        const int phase = (slot - kPhaseCount - 1) % kPhaseCount + 1;
        const TLoop* loop = station.Loop(loopNumber);
        if (loop && loop->InUse && loop->ZeroI[phase - 1] > 0)
            subtract(slot, loop->ZeroI[phase - 1]);
    }
}

bool TRtu6Status::DecodeAlarms(const TBytes& data) {
    ClearAlarms();
    if (data.empty()) return false;
    // The first byte is the count of a read; a 0 followed by whole five-byte alarms marks a
    // report, whose count comes from the length, e.g. 11 bytes starting with 0 give a report of 2.
    // A lone zero byte counts as an empty report.
    size_t count = ByteAt(data, 0);
    IsAlarmReport = count == 0 && (data.size() - 1) % kAlarmSize == 0;
    if (IsAlarmReport) count = (data.size() - 1) / kAlarmSize;
    // Otherwise the length must be exactly 1 + 5·count, with at most 64 alarms.
    if (count > kMaxAlarms || data.size() != kAlarmSize * count + 1) return false;
    Data[kAlarmCountOffset] = static_cast<std::uint8_t>(count);
    // Alarms are copied raw; stamps and kinds are checked only when read through Alarm.
    std::copy(data.begin() + 1, data.end(), Data.begin() + kAlarmsOffset);
    return true;
}

bool TRtu6Status::DecodeEnergyData(const TBytes& data) {
    ClearEnergy();
    if (data.size() < 2) return false;
    // The reply is a meter count, a per-meter record size, then the records; e.g. 3 meters of 20
    // bytes need exactly 62 bytes. Two bytes with a count of 0 pass and leave no meters.
    const size_t meters = ByteAt(data, 0);
    const size_t recordSize = ByteAt(data, 1);
    if (meters > kMaxMeters || data.size() != meters * recordSize + 2) return false;
    Data[kMeterCountOffset] = static_cast<std::uint8_t>(meters);
    // Each meter is read in the layout its own frame names; the count's rule (3 meters: 2007,
    // otherwise 1997) only where the frame cannot tell. A meter whose reply is no total-energy
    // reading keeps four zero bytes: no reading. The other meters' readings stand.
    const MeterFrame::TProtocol byCount = meters == kMetersOf2007Layout
                                              ? MeterFrame::TProtocol::Dlt2007
                                              : MeterFrame::TProtocol::Dlt1997;
    for (size_t k = 0; k < meters; ++k) {
        // Each record goes whole to ReplyEnergyBytes; the protocol its frame names takes
        // precedence over the guess from the meter count.
        const TBytes record = data.substr(2 + k * recordSize, recordSize);
        const auto energy = MeterFrame::ReplyEnergyBytes(
            record, MeterFrame::ReplyProtocol(record).value_or(byCount));
        if (energy)
            std::copy(energy->begin(), energy->end(),
                      Data.begin() + kMetersOffset + kMeterSize * k);
    }
    return true;
}

// --- Texts --------------------------------------------------------------------------------

std::string TRtu6Status::StatusText() const {
    std::string text;
    text += "输入状态: " + StateBits(InputState()) + kLineEnd;
    text += "输出状态: " + StateBits(OutputState()) + kLineEnd;
    text += "单灯状态: " + BytesToHexText(LcuStatusBytes()) + kLineEnd;
    text += std::string("门状态: ") + (DoorOpen() ? "开" : "关") + kLineEnd;
    const int light = LightLevel();
    // 0xFFFF means not measured and is shown as "-".
    text += "光照度: " + (light == 0xFFFF ? std::string("-") : std::to_string(light)) + kLineEnd;
    text +=
        "电压: " +
        StatusFormat("Av: %6.2f    Bv: %6.2f    Cv: %6.2f", VoltageA(), VoltageB(), VoltageC()) +
        kLineEnd;
    text += std::string("电流: ") + kLineEnd;
    for (int k = 1; k <= kMaxCurrents; ++k) {
        const double current = Current(k);
        // An input with no positive current prints blanks as wide as a value, keeping columns
        // aligned; six to a line, so input 29 ends the fifth line.
        text += current > 0 ? StatusFormat("%2d: %6.2f", k, current)
                            : StatusFormat("%2d: ", k) + std::string(6, ' ');
        text += "  ";
        if (k % kCurrentsPerLine == 0 || k == kMaxCurrents) text += kLineEnd;
    }
    return text;
}

std::string TRtu6Status::AlarmEntry(int k) const {
    const auto alarm = Alarm(k);
    // An alarm that Alarm rejects keeps its numbered line, filled with sixteen blanks.
    if (!alarm) return std::string(kEmptyAlarmWidth, ' ');
    return FormatDateTime("mm-dd hh:nn", alarm->Time) + " " + KindNames(alarm->Kinds);
}

std::string TRtu6Status::AlarmText() const {
    std::string text = std::string("报警信息: ") + kLineEnd;
    for (int k = 1; k <= AlarmCount(); ++k)
        text += StatusFormat("%2d: ", k) + AlarmEntry(k) + kLineEnd;
    return text;
}

std::string TRtu6Status::NewAlarmText() const {
    std::string text;
    for (int k = 1; k <= AlarmCount(); ++k) {
        // Line ends go only between entries, so the text has no trailing line end.
        if (k > 1) text += kLineEnd;
        text += AlarmEntry(k);
    }
    return text;
}

std::string TRtu6Status::EnergyText() const {
    std::string text = std::string("电表数据: ") + kLineEnd;
    for (int k = 1; k <= MeterCount(); ++k) {
        const std::optional<double> reading = MeterReading(k);
        text += StatusFormat("%2d: ", k) +
                (reading ? StatusFormat("%-9.2f", *reading) : PadToGbkWidth("无读数", 9)) + "  ";
        if (k == kMetersOnFirstLine) text += kLineEnd;
    }
    return text;
}

// --- Database -----------------------------------------------------------------------------

bool TRtu6Status::LoadFromDatabase(int /*address*/) {
    // Reading needs a lent query object; the INI store lends none, and the program has no
    // reader of query objects without a database behind it.
    TIData* store = GlobalStore();
    TDataSet* dataSet = nullptr;
    if (store == nullptr || !store->OpenQuery(dataSet)) return false;
    store->CloseQuery(dataSet);
    return false;
}

bool TRtu6Status::SaveToDatabase(int address) {
    TIData* store = GlobalStore();
    if (store == nullptr) return false;
    // The whole 432-byte image, with the CRC appended by Frame::AppendCrc, is stored as hex text.
    TBytes image = ImageBytes(0, kImageSize);
    Frame::AppendCrc(image);
    const std::string where = " where RtuAddress = " + std::to_string(address);
    // The address's old row is deleted before the insert; && skips the insert when the delete
    // fails, and true needs both statements to succeed.
    return store->ExecSql("delete from t_RtuStatus" + where) &&
           store->ExecSql("insert into t_RtuStatus (RtuAddress, Updated, Data) values (" +
                          std::to_string(address) + ", " + SqlQuoted(DateTimeToText(Updated)) +
                          ", " + SqlQuoted(BytesToHexText(image, false)) + ")");
}
