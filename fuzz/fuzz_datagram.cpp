// Arbitrary datagrams through the GPRS receive handler in remote mode, against a small store
// of terminals, each datagram once from inside the allowed networks and once from outside.
// Besides the sanitizers: every input unit the handler delivers has the route of the
// datagram's sender, a known identifier and a frame that passes the frame check, and each
// unit stands for at least a data header and a shortest frame of the datagram; a station's
// route moves to the sender only for a registration or for a delivered frame with a good CRC
// from that station's own controller. From outside, nothing is delivered, no route moves and
// the datagram is counted as dropped.

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "app/SystemInit.h"
#include "comm/CommSlots.h"
#include "comm/ModeTiming.h"
#include "comm/UdpServer.h"
#include "protocol/Frame.h"
#include "session/Rtu6Class.h"
#include "stations/udiTest.h"

namespace {

constexpr const char* kAllowedNetworks = "127.0.0.0/8, 192.168.1.7";
constexpr const char* kSender = "127.0.0.1";
constexpr const char* kOutsider = "192.168.1.8";
constexpr int kSenderPort = 40000;
constexpr int kEarlierPort = 1;  // every route starts here, so that a move shows
constexpr size_t kConsumedPerUnit = 16 + 8;
const char* const kIds[] = {"13800000001", "13800000002", "13800000003", "00000012345"};

void Require(bool condition) {
    if (!condition) std::abort();
}

std::string gFolder;

void RemoveFolder() {
    DoneSystem();
    std::error_code ignored;
    std::filesystem::remove_all(gFolder, ignored);
}

// The store and the shared objects, made once for the whole run.
void SetUpOnce() {
    char pattern[] = "/tmp/fuzz_datagram.XXXXXX";
    Require(::mkdtemp(pattern) != nullptr);
    gFolder = pattern;
    SetPaths(PathsInFolder(gFolder, "rtu-utility"));
    InitSystem();
    int address = 1;
    for (const char* id : kIds) {
        Require(LocalStore()->AddStation("站" + std::to_string(address), 2, 1, id, address) > 0);
        ++address;
    }
    RemoteMode = true;
    UseAllowedNetworks(kAllowedNetworks);
    std::atexit(RemoveFolder);
}

bool KnownId(const std::string& id) {
    for (const char* known : kIds)
        if (id == known) return true;
    return false;
}

void ResetRoutes() {
    for (int number = 1; number <= static_cast<int>(std::size(kIds)); ++number)
        Require(LocalStore()->SetIpRoute(number, kSender, kEarlierPort));
}

// Takes the units the datagram delivered, so that the list never fills up across runs.
std::vector<TRoutedFrame> CheckAndDrainInputs() {
    TCommSlot& slot = CommSlot(1);
    std::lock_guard<std::timed_mutex> guard(slot.InputLock);
    Require(slot.InputLines.empty());
    for (const TRoutedFrame& unit : slot.RoutedInput) {
        Require(unit.Route.Address == kSender && unit.Route.Port == kSenderPort);
        Require(unit.Route.DeviceId.size() == 11 && KnownId(unit.Route.DeviceId));
        Require(TRtu6::ReplyItem(unit.Frame) != Frame::kNotAFrame);
    }
    std::vector<TRoutedFrame> units(slot.RoutedInput.begin(), slot.RoutedInput.end());
    slot.RoutedInput.clear();
    return units;
}

bool HasRegistration(const TBytes& datagram) {
    return datagram.find(TBytes("\x7B\x01\x00\x16", 4)) != TBytes::npos;
}

// A delivered frame of the station's own controller that arrived whole.
bool SpokeFor(const std::vector<TRoutedFrame>& units, int number) {
    for (const TRoutedFrame& unit : units) {
        const TBytes& frame = unit.Frame;
        if (unit.Route.DeviceId == kIds[number - 1] && TRtu6::CheckCrc(frame) &&
            TRtu6::ReplySourceAddress(frame) == number)
            return true;
    }
    return false;
}

void CheckRoutes(const TBytes& datagram, const std::vector<TRoutedFrame>& units) {
    for (int number = 1; number <= static_cast<int>(std::size(kIds)); ++number) {
        TStoredStation station;
        Require(LocalStore()->ReadStation(number, station));
        if (station.IpPort == kSenderPort)
            Require(HasRegistration(datagram) || SpokeFor(units, number));
        else
            Require(station.IpPort == kEarlierPort);
    }
}

void CheckOutsiderIgnored(const TBytes& datagram) {
    const std::uint64_t dropped = UdpDroppedDatagrams();
    HandleDatagram(datagram, kOutsider, kSenderPort);
    Require(UdpDroppedDatagrams() == dropped + 1);
    Require(CheckAndDrainInputs().empty());
    for (int number = 1; number <= static_cast<int>(std::size(kIds)); ++number) {
        TStoredStation station;
        Require(LocalStore()->ReadStation(number, station));
        Require(station.IpAddress == kSender && station.IpPort == kEarlierPort);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool ready = (SetUpOnce(), true);
    (void)ready;
    ResetRoutes();
    const TBytes datagram(reinterpret_cast<const char*>(data), size);
    CheckOutsiderIgnored(datagram);
    HandleDatagram(datagram, kSender, kSenderPort);
    const std::vector<TRoutedFrame> units = CheckAndDrainInputs();
    Require(units.size() * kConsumedPerUnit <= size);
    CheckRoutes(datagram, units);
    return 0;
}
