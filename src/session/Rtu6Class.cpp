/*
 * Implements the Rtu6 controller protocol and its Rtu61 variant, whose overrides here change the
 * station address to two bytes. Frame-level work is forwarded to the Frame helpers along with the
 * address width. This class adds what depends on the station's link: whether frames carry a time
 * stamp, the route prefix for SMS or GPRS, and splitting long data into numbered packets. The
 * command methods turn a value into a payload, build frames and post them as tasks on the
 * station's store with deadlines and captions. Reply records are owned by the object unless
 * UseRecords points it at a shared set.
 */
#include "session/Rtu6Class.h"

#include <algorithm>

#include "protocol/Catalogue.h"
#include "protocol/Frame.h"
#include "session/ReplyRecords.h"
#include "stations/DataIntf.h"
#include "stations/StationBase.h"

namespace {

constexpr size_t kShortestStampedText = 14;  // texts up to this length keep their stamp
constexpr TDateTime kTenMinutes = 10 / kMinutesPerDay;
constexpr TDateTime kTwentyMinutes = 20 / kMinutesPerDay;

}  // namespace

// Each object starts owning a fresh record set, with Records_ pointing at it.
TRtu6::TRtu6(int address, TIDataObj* station, const std::string& text)
    : TRtu456(address, station, text),
      OwnRecords_(std::make_unique<TReplyRecords>()),
      Records_(OwnRecords_.get()) {
    // Marks the protocol; the Rtu61 constructor overwrites it with its own kind.
    ProtocolKind = kProtocolRtu6;
}

TRtu6::~TRtu6() = default;

// A non-null set becomes the one in use and the owned set is dropped, so the caller must keep it
// alive meanwhile. Nullptr goes back to an owned set, creating a new one only if none is left.
void TRtu6::UseRecords(TReplyRecords* records) {
    if (records == nullptr) {
        if (!OwnRecords_) OwnRecords_ = std::make_unique<TReplyRecords>();
        Records_ = OwnRecords_.get();
        return;
    }
    Records_ = records;
    OwnRecords_.reset();
}

std::string TRtu6::ItemName(int item) {
    return CatalogueName(item);
}
std::uint16_t TRtu6::ComputeCrc(const TBytes& frame) {
    return Frame::ComputeCrc(frame);
}
void TRtu6::AppendCrc(TBytes& frame) {
    Frame::AppendCrc(frame);
}
bool TRtu6::CheckCrc(const TBytes& frame) {
    return Frame::CheckCrc(frame);
}
int TRtu6::ReplyItem(const TBytes& frame) {
    // The address width tells the Frame helpers where the item lies after the address; the Rtu61
    // versions pass two bytes.
    return Frame::ReplyItem(frame, Frame::kOneByteAddress);
}
int TRtu6::ReplyKind(const TBytes& frame) {
    return Frame::ReplyKind(frame, Frame::kOneByteAddress);
}
bool TRtu6::IsReadReply(const TBytes& frame) {
    return ReplyKind(frame) == Frame::kReadKind;
}
int TRtu6::ReplySourceAddress(const TBytes& frame) {
    return Frame::ReplySourceAddress(frame, Frame::kOneByteAddress);
}
bool TRtu6::ReplyMatchesRequest(const TBytes& request, const TBytes& reply) {
    return Frame::ReplyMatchesRequest(request, reply, Frame::kOneByteAddress);
}
TDateTime TRtu6::DecodeBcdDateTime(const TBytes& bytes) {
    return Frame::DecodeBcdDateTime(bytes);
}

TBytes TRtu6::AddressBytes() const {
    // Only the low byte of Address is sent: address 0x1234 goes out as 0x34.
    return TBytes(1, static_cast<char>(Address & 0xFF));
}

bool TRtu6::HasTimeStamp() const {
    // Radio links send frames without a time stamp. The flag changes the packet data size and the
    // offsets every parser below uses.
    return LinkKind() != kLinkRadio;
}

TBytes TRtu6::RoutePrefix() const {
    // SMS frames get "phone:", GPRS frames get "ip:port:id:", and an incomplete setting gets no
    // prefix.
    switch (RouteFieldCount()) {
        case 1:
            return StationPhoneNumber() + ":";
        case 3:
            return IpAddress() + ":" + std::to_string(IpPort()) + ":" + DeviceId() + ":";
        default:
            return {};
    }
}

int TRtu6::RouteFieldCount() const {
    // The count also tells RefreshTimeStamp how many ':' fields to skip before the frame itself.
    if (LinkKind() == kLinkSms && !StationPhoneNumber().empty()) return 1;
    if (LinkKind() == kLinkGprs && !IpAddress().empty() && IpPort() >= 0 && !DeviceId().empty())
        return 3;
    return 0;
}

TBytes TRtu6::TimeStampNow() const {
    return HasTimeStamp() ? Frame::BcdTimeStamp(Now()) : TBytes();
}

TBytes TRtu6::WithRoute(const TBytes& frame) const {
    // The prefix sits outside the frame, so the frame's CRC does not cover it.
    return RoutePrefix() + frame;
}

int TRtu6::BuildWriteFrames(int item, const TBytes& data, std::vector<TBytes>& list) const {
    list.clear();
    const TBytes stamp = TimeStampNow();  // one clock reading for the whole set
    const size_t size = static_cast<size_t>(Frame::PacketDataSize(HasTimeStamp()));
    // Ceiling division; empty data still sends one packet. Example: 250 bytes with 100-byte
    // packets gives 3 packets of 100, 100 and 50.
    const int n = data.empty() ? 1 : static_cast<int>((data.size() + size - 1) / size);
    for (int k = 1; k <= n; ++k) {
        // min keeps substr's start within data, and the last chunk takes whatever remains.
        const TBytes chunk = data.substr(std::min(data.size(), (k - 1) * size), size);
        const TBytes body = Frame::PacketBody(item, stamp, n, k, chunk);
        list.push_back(WithRoute(Frame::BuildFrame(Frame::kWriteKind, AddressBytes(), body)));
    }
    return n;
}

TBytes TRtu6::BuildWriteFrame(int item, const TBytes& data) const {
    // Always packet 1 of 1, however long data is; callers that need splitting use
    // BuildWriteFrames.
    const TBytes body = Frame::PacketBody(item, TimeStampNow(), 1, 1, data);
    return WithRoute(Frame::BuildFrame(Frame::kWriteKind, AddressBytes(), body));
}

TBytes TRtu6::BuildReadFrame(int item, const TBytes& data) const {
    // Read requests use the plain body, without packet numbers.
    const TBytes body = Frame::Body(item, TimeStampNow(), data);
    return WithRoute(Frame::BuildFrame(Frame::kReadKind, AddressBytes(), body));
}

bool TRtu6::GetPacketNumbers(const TBytes& frame, int& n, int& i) const {
    // Offsets depend on the extra address bytes and on the stamp, so the same bytes parse
    // differently per link kind.
    return Frame::GetPacketNumbers(frame, ExtraAddressBytes(), HasTimeStamp(), n, i);
}

bool TRtu6::IsLastPacket(const TBytes& frame) const {
    int n = 0, i = 0;
    // Packet i of n is last when i equals n. A frame whose numbers cannot be read is never last.
    return GetPacketNumbers(frame, n, i) && n == i;
}

TDateTime TRtu6::ReplyTime(const TBytes& frame) const {
    return Frame::ReplyTime(frame, ExtraAddressBytes(), HasTimeStamp());
}

TBytes TRtu6::PayloadOf(const TBytes& frame) const {
    return Frame::PayloadOf(frame, ExtraAddressBytes(), HasTimeStamp());
}

TBytes TRtu6::MergePackets(const TBytes& previous, const TBytes& current) const {
    return Frame::MergePackets(previous, current, ExtraAddressBytes(), HasTimeStamp());
}

TBytes TRtu6::RefreshTimeStamp(int item, const TBytes& frameText) const {
    if (frameText.size() <= kShortestStampedText) return frameText;
    if (item == Item::RtuClock) {
        // The clock write carries the clock itself, read at the moment of sending.
        return BuildWriteFrame(Item::RtuClock, Frame::BcdTimeStamp(Now()));
    }
    if (!HasTimeStamp()) return frameText;
    const int fields = RouteFieldCount();
    // With a route prefix the frame starts after the prefix's fields, for example after the third
    // ':' for GPRS.
    const TBytes frame = fields > 0 ? GetFieldsFrom(frameText, fields + 1, ':') : frameText;
    // The stamp follows six header bytes and any extra address bytes, the layout the Frame helpers
    // read with the same count.
    const size_t stampAt = 6 + static_cast<size_t>(ExtraAddressBytes());
    // A frame too short to hold the stamp and the two CRC bytes is sent as it was.
    if (frame.size() < stampAt + Frame::kTimeStampSize + 2) return frameText;
    // The route prefix is whatever precedes the frame part, kept byte for byte.
    const TBytes prefix = frameText.substr(0, frameText.size() - frame.size());
    // The CRC is dropped, the stamp is replaced with the current time, and the CRC is recomputed,
    // because the stamp lies inside the bytes it covers.
    TBytes fresh = frame.substr(0, frame.size() - 2);
    fresh.replace(stampAt, Frame::kTimeStampSize, Frame::BcdTimeStamp(Now()));
    Frame::AppendCrc(fresh);
    return prefix + fresh;
}

TRtu61::TRtu61(int address, TIDataObj* station, const std::string& text)
    : TRtu6(address, station, text) {
    ProtocolKind = kProtocolRtu61;
}

void TRtu61::SendRtuAddress(int address) {
    SendIfValid(Item::RtuAddress, Payload::RtuAddress(address, 2));
}

int TRtu61::ReplyItem(const TBytes& frame) {
    return Frame::ReplyItem(frame, Frame::kTwoByteAddress);
}
int TRtu61::ReplyKind(const TBytes& frame) {
    return Frame::ReplyKind(frame, Frame::kTwoByteAddress);
}
bool TRtu61::IsReadReply(const TBytes& frame) {
    return ReplyKind(frame) == Frame::kReadKind;
}
int TRtu61::ReplySourceAddress(const TBytes& frame) {
    return Frame::ReplySourceAddress(frame, Frame::kTwoByteAddress);
}
bool TRtu61::ReplyMatchesRequest(const TBytes& request, const TBytes& reply) {
    return Frame::ReplyMatchesRequest(request, reply, Frame::kTwoByteAddress);
}

TBytes TRtu61::AddressBytes() const {
    TBytes bytes;
    // High byte first: address 0x1234 is sent as 12 34.
    bytes.push_back(static_cast<char>((Address >> 8) & 0xFF));
    bytes.push_back(static_cast<char>(Address & 0xFF));
    return bytes;
}

// --- Commands ------------------------------------------------------------------------------

bool TRtu6::IsStateItem(int item) const {
    // True for these six items only; everything else, including LcuStatus, gives false.
    switch (item) {
        case Item::AllPlans:
        case Item::RtuTime:
        case Item::WorkTable:
        case Item::LoopStatus:
        case Item::Alarms:
        case Item::Energy:
            return true;
        default:
            return false;
    }
}

void TRtu6::SendSetCommand(int item, const TBytes& data, TDateTime deadline, TDateTime created) {
    TIData& store = RequireStore();
    // A zero deadline means none was given: the deadline becomes ten minutes after creation, and
    // the creation time itself defaults to now.
    if (deadline == 0) {
        if (created == 0) created = Now();
        deadline = created + kTenMinutes;
    }
    std::vector<TBytes> frames;
    const int n = BuildWriteFrames(item, data, frames);
    // A set of more than kMaxPackets packets is dropped without posting any task.
    if (n == 0 || n > Frame::kMaxPackets) return;
    for (int k = 1; k <= n; ++k) {
        std::string caption = "向" + RtuDisplayName() + "发出设置" + ItemName(item) + "的命令";
        if (n > 1) caption += "(" + std::to_string(k) + "/" + std::to_string(n) + ")";
        caption += ".";
        // Every packet is posted as a write. Only the last one waits for the reply, and only when
        // WaitsForReply says so.
        store.PostTask(kTaskWrite, Address, created, deadline, item, true, frames[k - 1],
                       k == n && WaitsForReply(), caption);
    }
}

void TRtu6::ReadItem(int item, const TBytes& data, TDateTime deadline, TDateTime created) {
    TIData& store = RequireStore();
    if (created == 0) created = Now();
    // Unlike writes, a deadline that is given is still raised to at least ten minutes after
    // creation.
    deadline = std::max(created + kTenMinutes, deadline);
    // The controller answers the switch-on adjustment of the day the request names: today.
    const TBytes sent =
        item == Item::SomeDaysStdOn && data.empty() ? FormatDateTime("mm-dd", Now()) : data;
    // Posted with false in the slot where SendSetCommand passes true, marking it as a read.
    store.PostTask(kTaskRead, Address, created, deadline, item, false, BuildReadFrame(item, sent),
                   WaitsForReply(), "读取" + RtuDisplayName() + "的" + ItemName(item) + ".");
}

void TRtu6::ReadItemNow(int item, const TBytes& data) {
    const TDateTime now = Now();
    ReadItem(item, data, now + kTenMinutes, now);
}

void TRtu6::ReadStatusGroup(bool clock, bool workTable, bool alarms, bool lampStatus,
                            bool loopStatus, TDateTime deadline, TDateTime created) {
    // Tasks are posted in a fixed order, clock first. Lamp status is read with the two data bytes
    // 01 00.
    if (clock) ReadItem(Item::RtuTime, {}, deadline, created);
    if (workTable) ReadItem(Item::WorkTable, {}, deadline, created);
    if (loopStatus) ReadItem(Item::LoopStatus, {}, deadline, created);
    if (lampStatus) ReadItem(Item::LcuStatus, TBytes("\x01\x00", 2), deadline, created);
    if (alarms) ReadItem(Item::Alarms, {}, deadline, created);
}

void TRtu6::ReadEnergy(TDateTime deadline, TDateTime created) {
    ReadItem(Item::Energy, {}, deadline, created);
}

void TRtu6::ReadWarningSettings() {
    const TDateTime now = Now();
    // Gets twenty minutes, where other reads get ten.
    ReadItem(Item::WarningParameters, {}, now + kTwentyMinutes, now);
}

void TRtu6::SendCenterPhoneNumber(const std::string& number) {
    TIData& store = RequireStore();
    const TPayload data = Payload::CenterPhoneNumber(number);
    // When the number gives no payload, nothing is posted.
    if (!data) return;
    const TDateTime now = Now();
    // Uses its own task kind and always waits for the reply, unlike SendSetCommand.
    store.PostTask(
        kTaskCenterPhone, Address, now, now + kTenMinutes, Item::CenterPhoneNumber, true,
        BuildWriteFrame(Item::CenterPhoneNumber, *data), true,
        "向" + RtuDisplayName() + "发出设置" + ItemName(Item::CenterPhoneNumber) + "命令.");
}

void TRtu6::SendIfValid(int item, const TPayload& data) {
    // Zero deadline and creation time let SendSetCommand fill in now plus ten minutes.
    if (data) SendSetCommand(item, *data, 0, 0);
}

void TRtu6::SendRtuAddress(int address) {
    // One-byte address payload; the Rtu61 version builds two bytes.
    SendIfValid(Item::RtuAddress, Payload::RtuAddress(address, 1));
}
void TRtu6::SetClockNow() {
    SendRtuClock(Now());
}
void TRtu6::SendRtuClock(TDateTime t) {
    // The clock value is built from t here, but RefreshTimeStamp rebuilds a clock write from the
    // moment of sending.
    SendIfValid(Item::RtuClock, Payload::RtuClock(t));
}
void TRtu6::SendStdOnCorrection(int minutes) {
    SendIfValid(Item::StdOnCorrection, Payload::StdOnCorrection(minutes));
}
void TRtu6::SendStdOffCorrection(int minutes) {
    SendIfValid(Item::StdOffCorrection, Payload::StdOffCorrection(minutes));
}
void TRtu6::SendPerformMode(int mode) {
    SendIfValid(Item::PerformMode, Payload::PerformMode(mode));
}
void TRtu6::SendWeekendsType(const std::set<int>& weekdays) {
    SendIfValid(Item::WeekendsType, Payload::WeekendsType(weekdays));
}
void TRtu6::SendFixedLampsModes(const TBytes& table) {
    SendIfValid(Item::FixedLampsModes, Payload::FixedLampsModes(table));
}
void TRtu6::SendCustomLampsModes(const TBytes& table) {
    SendIfValid(Item::CustomLampsModes, Payload::CustomLampsModes(table));
}
void TRtu6::SendLcuCommand(const TBytes& command) {
    // LCU commands are written under the LcuStatus item, the same item ReadStatusGroup reads lamp
    // status from.
    SendIfValid(Item::LcuStatus, Payload::LcuCommand(command));
}
void TRtu6::SendGuardAddressTable(const TBytes& addresses) {
    SendIfValid(Item::GuardAddressTable, Payload::GuardAddressTable(addresses));
}
void TRtu6::SendOkLampAddressTable(const TBytes& addresses) {
    SendIfValid(Item::OkLampAddressTable, Payload::OkLampAddressTable(addresses));
}
void TRtu6::SendLightMeterControlByte(std::uint8_t value) {
    SendIfValid(Item::LightMeterControl, Payload::LightMeterControlByte(value));
}
void TRtu6::SendResetFlag(const std::string& text) {
    SendIfValid(Item::ResetFlag, Payload::ResetFlag(text));
}
void TRtu6::SendCenterAddress(int address) {
    SendIfValid(Item::CenterAddress, Payload::CenterAddress(address));
}
void TRtu6::SendRouteAddressMap(const TBytes& addresses) {
    SendIfValid(Item::RouteAddressMap, Payload::RouteAddressMap(addresses));
}
void TRtu6::SendRtuCommDevice(std::uint8_t device) {
    SendIfValid(Item::RtuCommDevice, Payload::RtuCommDevice(device));
}
void TRtu6::SendWarningMode(int mode) {
    SendIfValid(Item::WarningMode, Payload::WarningMode(mode));
}
void TRtu6::SendLoopsInUse(std::uint16_t mask) {
    SendIfValid(Item::LoopsInUse, Payload::LoopsInUse(mask));
}
void TRtu6::SendLoopsIsStreetLamp(std::uint16_t mask) {
    SendIfValid(Item::LoopsIsStreetLamp, Payload::LoopsIsStreetLamp(mask));
}
void TRtu6::SendLongitude(double degrees) {
    SendIfValid(Item::Longitude, Payload::Longitude(degrees));
}
void TRtu6::SendLatitude(double degrees) {
    SendIfValid(Item::Latitude, Payload::Latitude(degrees));
}
void TRtu6::SendWattMeterCommand(const TBytes& commands) {
    SendIfValid(Item::WattMeterCommand, Payload::WattMeterCommand(commands));
}
void TRtu6::SendKeepLcuStatusFlag(int flag) {
    SendIfValid(Item::KeepLcuStatusFlag, Payload::KeepLcuStatusFlag(flag));
}
void TRtu6::SendPoleCountInUse(int count) {
    SendIfValid(Item::PoleCountInUse, Payload::PoleCountInUse(count));
}
void TRtu6::SendMaskBitsForAPole(int bits) {
    SendIfValid(Item::MaskBitsForAPole, Payload::MaskBitsForAPole(bits));
}
void TRtu6::SendLampsMaskLength(int length) {
    SendIfValid(Item::LampsMaskLength, Payload::LampsMaskLength(length));
}
void TRtu6::SendGaoDuJiaoOn(double hourAngle) {
    SendIfValid(Item::GaoDuJiaoOn, Payload::GaoDuJiaoOn(hourAngle));
}
void TRtu6::SendGaoDuJiaoOff(double hourAngle) {
    SendIfValid(Item::GaoDuJiaoOff, Payload::GaoDuJiaoOff(hourAngle));
}
void TRtu6::SendWattMetersInUse(int count) {
    SendIfValid(Item::WattMetersInUse, Payload::WattMetersInUse(count));
}
void TRtu6::SendClearFlag(const std::string& text) {
    SendIfValid(Item::ClearFlag, Payload::ClearFlag(text));
}
void TRtu6::SendRtuTimeZone(double hours) {
    SendIfValid(Item::RtuTimeZone, Payload::RtuTimeZone(hours));
}
void TRtu6::SendRestartPowerData(const std::string& text) {
    SendIfValid(Item::RestartPowerData, Payload::RestartPowerData(text));
}
void TRtu6::SendCurrentInUse(std::uint16_t mask) {
    SendIfValid(Item::CurrentInUse, Payload::CurrentInUse(mask));
}
void TRtu6::SendICurrentP(std::uint8_t rate) {
    SendIfValid(Item::ICurrentP, Payload::ICurrentP(rate));
}
