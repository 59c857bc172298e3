#include "comm/UdpServer.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "base/Logs.h"
#include "base/Settings.h"
#include "comm/RoadContext.h"
#include "base/UserDialogs.h"
#include "comm/AllowedNetworks.h"
#include "comm/CommSlots.h"
#include "comm/CommView.h"
#include "comm/FrameTrace.h"
#include "comm/ModeTiming.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/UdpSocket.h"
#include "protocol/Frame.h"
#include "session/Rtu6Class.h"
#include "protocol/WireScrambling.h"
#include "stations/udiTest.h"

namespace {

constexpr std::string_view kTestRequest = "GPRS Test...";
constexpr std::string_view kTestAnswer = "GPRS Ok.";
constexpr std::string_view kRegistrationHeader("\x7B\x01\x00\x16", 4);
constexpr std::string_view kDataHeader("\x7B\x09\x00\x10", 4);
constexpr std::string_view kRegistrationReplyHeader("\x7B\x81\x00\x10", 4);
constexpr std::string_view kDataOutHeader("\x7B\x89\x00\x10", 4);
constexpr char kEnvelopeEnd = '\x7B';
constexpr size_t kRegistrationSize = 22;
constexpr size_t kDataHeaderSize = 16;
constexpr size_t kIdOffset = 4;
constexpr int kIdLength = 11;
constexpr char kFrameStart = '\xFA';
constexpr size_t kShortestFrame = 8;
constexpr size_t kLengthOffset = 4;
constexpr size_t kFrameOverhead = 5;  // the bytes of a frame outside its length byte's count
constexpr std::uint8_t kKeyMask = 0xC5;
// A flood of datagrams must not keep the main thread in one readiness event: the socket
// stays readable, so the rest follows on the next pass.
constexpr int kMaxDatagramsPerEvent = 1024;
// A flood from outside the allowed networks must not flood the log as well.
constexpr std::int64_t kDropLogInterval = 60 * 1000;

// Main thread only.
UdpSocket gSocket;
TMainThreadBridge* gWatchBridge = nullptr;
int gWatch = 0;
TAllowedNetworks gAllowed;

struct TDropCount {
    std::uint64_t Total = 0;
    std::uint64_t SinceLogged = 0;
    TDateTime LoggedAt = 0;
} gDropped;

void CountDropped(const std::string& address, int port) {
    ++gDropped.Total;
    ++gDropped.SinceLogged;
    const TDateTime now = Now();
    const bool loggedLately = gDropped.LoggedAt != 0 && now >= gDropped.LoggedAt &&
                              MilliSecondsFrom(now, gDropped.LoggedAt) < kDropLogInterval;
    if (loggedLately) return;
    LogError("通讯", "GPRS过滤",
             "丢弃了" + std::to_string(gDropped.SinceLogged) +
                 "个来自允许的网络以外的数据包, 最近一个来自" + address + ":" +
                 std::to_string(port),
             "");
    gDropped.SinceLogged = 0;
    gDropped.LoggedAt = now;
}

void Send(const std::string& address, int port, std::string_view bytes) {
    gSocket.SendTo(address, port, bytes);
}

void DrainSocket() {
    TBytes bytes;
    std::string address;
    int port = 0;
    for (int k = 0; k < kMaxDatagramsPerEvent && gSocket.ReceiveFrom(bytes, address, port); ++k) {
        try {
            HandleDatagram(bytes, address, port);
        } catch (const std::exception& e) {
            ShowError("AppException:", e.what());
        }
    }
}

// The unscrambled frame at the front of what follows a data header: stray bytes before the
// frame start are skipped; empty when no frame can be there.
TBytes FrameAfterHeader(std::string_view rest) {
    const size_t start = rest.find(kFrameStart);
    if (start == std::string_view::npos) return {};
    rest.remove_prefix(start);
    if (rest.size() < kShortestFrame) return {};
    const auto key = static_cast<std::uint8_t>(static_cast<std::uint8_t>(rest[1]) ^ kKeyMask);
    // The length byte is itself scrambled; cutting before unscrambling keeps the work to the
    // frame's own bytes however long the datagram is.
    const size_t length = (static_cast<std::uint8_t>(rest[kLengthOffset]) ^ key) + kFrameOverhead;
    return ScrambleFrom4th(TBytes(rest.substr(0, std::min(length, rest.size()))), key);
}

// Only the station's own controller, in a frame that arrived whole, speaks for its terminal:
// a bare header or a forged frame naming the identifier must not pull the route away.
bool SpeaksForStation(const TBytes& frame, const TStoredStation& station) {
    return TRtu6::CheckCrc(frame) && TRtu6::ReplySourceAddress(frame) == station.RtuAddress;
}

std::string RouteText(const std::string& address, int port) {
    return address + ":" + std::to_string(port);
}

// A terminal that is heard from a new address or port has moved: its route follows it. A move
// to another address (not just a new port of the carrier's NAT) may be a take-over and is
// shown in red and logged.
void FollowRoute(TStationStore& store, int number, const TStoredStation& station,
                 const std::string& address, int port) {
    if (address == station.IpAddress && port == station.IpPort) return;
    if (!store.SetIpRoute(number, address, port)) return;
    CommView().StationRegistered(number);
    CommView().AddMessage("控制点" + station.Name + "注册成功.");
    if (station.IpAddress.empty() || station.IpAddress == address) return;
    const std::string moved = "控制点" + station.Name + "的GPRS地址由" +
                              RouteText(station.IpAddress, station.IpPort) + "变为" +
                              RouteText(address, port) + ".";
    CommView().AddAlert(moved);
    LogError("通讯", "GPRS地址变更", moved, "");
}

void AnswerTestRequest(std::string_view& rest, const std::string& address, int port) {
    if (!rest.starts_with(kTestRequest)) return;
    Send(address, port, kTestAnswer);
    CommView().AddMessage("收到来自" + address + ":" + std::to_string(port) + "的通讯测试信息.");
    rest.remove_prefix(kTestRequest.size());
}

class TUdpRoad : public TRoad {
public:
    std::string Send(const TGprsRoute& route, const TBytes& frame, int protocolKind) override {
        std::string result;
        Synchronize([&] { result = SendGprsDatagram(route, frame, protocolKind); });
        return result;
    }
};

}  // namespace

void UseAllowedNetworks(const std::string& setting) {
    gAllowed = TAllowedNetworks(setting);
    for (const std::string& entry : gAllowed.Rejected())
        LogError("通讯", "GPRS过滤", "GprsAllowedNetworks中无效的网络: " + entry, "忽略");
    if (gAllowed.AllowsNothing())
        LogError("通讯", "GPRS过滤",
                 "GprsAllowedNetworks中没有有效的网络, 所有终端的数据包都将被丢弃", "");
}

bool StartUdpServer() {
    StopUdpServer();
    const int port = Settings().ServerPort;
    UseAllowedNetworks(Settings().GprsAllowedNetworks);
    try {
        gSocket.Open(port);
    } catch (const std::exception& e) {
        ShowError("StartUdpServer", e.what());
        Dialogs().ShowMessage("不能打开端口" + std::to_string(port) + ".");
        return false;
    }
    gWatchBridge = &MainThread();
    gWatch = gWatchBridge->WatchReadable(gSocket.Fd(), DrainSocket);
    return true;
}

void StopUdpServer() {
    if (gWatchBridge) gWatchBridge->StopWatching(gWatch);
    gWatchBridge = nullptr;
    gWatch = 0;
    gSocket.Close();
}

bool UdpServerActive() {
    return gSocket.IsOpen();
}

int UdpServerPort() {
    return gSocket.Port();
}

std::uint64_t UdpDroppedDatagrams() {
    return gDropped.Total;
}

void HandleDatagram(const TBytes& bytes, const std::string& senderAddress, int senderPort) {
    if (!IsRemoteMode()) return;
    if (!gAllowed.Allows(senderAddress)) {
        CountDropped(senderAddress, senderPort);
        return;
    }
    std::string_view rest(bytes);
    AnswerTestRequest(rest, senderAddress, senderPort);
    TStationStore* store = RoadStore();
    if (!store) return;
    while (rest.starts_with(kRegistrationHeader) || rest.starts_with(kDataHeader)) {
        const std::string id = PadLeft(rest.substr(kIdOffset, kIdLength), kIdLength, '0');
        int number = 0;
        TStoredStation station;
        if (!store->FindStationByPhone(id, number, station)) return;

        if (rest.starts_with(kRegistrationHeader)) {
            FollowRoute(*store, number, station, senderAddress, senderPort);
            const TBytes reply = TBytes(kRegistrationReplyHeader) + id + kEnvelopeEnd;
            Send(senderAddress, senderPort, reply);
            Send(senderAddress, senderPort, reply);
            rest.remove_prefix(std::min(kRegistrationSize, rest.size()));
            continue;
        }
        rest.remove_prefix(std::min(kDataHeaderSize, rest.size()));
        const TBytes frame = FrameAfterHeader(rest);
        if (!frame.empty()) TraceGprsFrame(false, senderAddress, senderPort, id, frame);
        if (TRtu6::ReplyItem(frame) == Frame::kNotAFrame) return;
        if (SpeaksForStation(frame, station))
            FollowRoute(*store, number, station, senderAddress, senderPort);
        // A damaged or foreign frame still goes on: the sender refuses it with its line.
        // A busy input list loses the frame; what is left then starts with no header.
        if (!DeliverRoutedFrame(1, {{senderAddress, senderPort, id}, frame})) return;
        rest.remove_prefix(std::min(frame.size(), rest.size()));
    }
}

std::string SendGprsDatagram(const TGprsRoute& route, const TBytes& frame, int protocolKind) {
    if (route.Address.empty() || route.Port <= 0) return "发送GPRS数据失败(对应的RTU尚未注册成功).";
    const TBytes datagram = TBytes(kDataOutHeader) + route.DeviceId + kEnvelopeEnd +
                            ScrambleForSend(frame, protocolKind);
    if (!gSocket.SendTo(route.Address, route.Port, datagram)) {
        return "发送GPRS数据失败(" + std::to_string(gSocket.LastError()) + ").";
    }
    TraceGprsFrame(true, route.Address, route.Port, route.DeviceId, frame);
    return "";
}

TRoad& UdpRoad() {
    static TUdpRoad road;
    return road;
}
