/*
 * Plays one GPRS terminal on a UDP socket in front of a TSimController. Each incoming datagram
 * goes through HandleDatagram, which answers a test probe, skips registration replies and hands
 * each frame from a PC data envelope, after ScrambleFrom4th, to the controller. SendDue takes the
 * controller's due replies, wraps each frame in a data header and sends what the fault injector
 * returns. Poll is one pass of the loop: it waits no longer than the next due reply or
 * registration, drains the socket, then calls Serve.
 */
#include "sim/UdpRoad.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "protocol/Frame.h"

namespace {

// The poll timeout Run uses when nothing falls due sooner.
constexpr int kIdleMs = 100;
// HandleDatagram matches these two prefixes and drops Gprs::kDataHeaderSize bytes for either
// envelope.
const TBytes kRegistrationReply("\x7B\x81\x00\x10", 4);
const TBytes kPcData("\x7B\x89\x00\x10", 4);
// The fewest bytes from the start byte onward that HandleDatagram reads as a frame. Fewer bytes
// end the datagram.
constexpr size_t kMinFrame = 8;

// Always returns dotted IPv4 text. A name becomes the first IPv4 address getaddrinfo gives, and
// std::runtime_error is thrown when none is found.
std::string ResolveIpv4(const std::string& host) {
    in_addr address{};
    if (::inet_pton(AF_INET, host.c_str(), &address) == 1) return host;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        throw std::runtime_error("cannot find host " + host);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text,
                sizeof text);
    ::freeaddrinfo(found);
    return text;
}

// compare with a count clamps to the bytes present, so `bytes` shorter than `prefix` never
// matches.
bool StartsWith(const TBytes& bytes, const TBytes& prefix) {
    return bytes.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Keeps the last 11 characters of a longer ID and pads a shorter one on the left, so "12345"
// becomes "00000012345".
std::string Gprs::PaddedId(const std::string& id) {
    const std::string tail = id.size() > kIdSize ? id.substr(id.size() - kIdSize) : id;
    return PadLeft(tail, kIdSize, '0');
}

// The address goes out as 4 bytes, most significant first, then the port as 2 bytes in the same
// order. Example: port 40000 (0x9C40) adds 9C then 40.
TBytes Gprs::Registration(const std::string& id, std::uint32_t address, int port) {
    TBytes bytes = TBytes("\x7B\x01\x00\x16", 4) + PaddedId(id);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>(address >> shift));
    bytes.push_back(static_cast<char>(port >> 8));
    bytes.push_back(static_cast<char>(port & 0xFF));
    bytes.push_back('\x7B');
    return bytes;
}

TBytes Gprs::DataHeader(const std::string& id) {
    return TBytes("\x7B\x09\x00\x10", 4) + PaddedId(id) + "\x7B";
}

// The host is resolved once here, so every send goes to that fixed address. Open(0) lets the
// system choose the local port.
TUdpRoad::TUdpRoad(const std::string& host, int port, const std::string& deviceId,
                   int registerEverySec, TSimController& controller)
    : Host_(ResolveIpv4(host)),
      Port_(port),
      Id_(Gprs::PaddedId(deviceId)),
      RegisterEveryMs_(registerEverySec * 1000),
      Controller_(controller) {
    // A socket failure is rethrown as std::runtime_error, with the reason in its text.
    try {
        Socket_.Open(0);
    } catch (const std::system_error& e) {
        throw std::runtime_error(std::string("cannot open a UDP socket: ") + e.what());
    }
}

// A refused send is counted and noted in the log, but not retried.
void TUdpRoad::SendTo(const std::string& address, int port, const TBytes& bytes) {
    if (Socket_.SendTo(address, port, bytes)) return;
    ++SendFailures_;
    Controller_.Log().Note("send to " + address + ":" + std::to_string(port) + " failed (" +
                           std::to_string(Socket_.LastError()) + ")");
}

void TUdpRoad::Send(const TBytes& bytes) {
    SendTo(Host_, Port_, bytes);
}

// Sets the first registration to `firstMs` and turns jitter on. The seed is mapped into
// 1..2147483646, so a seed of 0 gives 1.
void TUdpRoad::PlanRegistrations(std::int64_t firstMs, std::uint64_t jitterSeed) {
    NextRegistration_ = firstMs;
    Jitter_ = true;
    JitterRandom_.seed(static_cast<std::minstd_rand::result_type>(jitterSeed % 2147483646 + 1));
}

void TUdpRoad::Register() {
    // The socket listens on all addresses: the terminal reports none of its own.
    Send(Gprs::Registration(Id_, 0, LocalPort()));
    ++Registrations_;
    Controller_.Log().Note("registration of " + Id_ + " sent to " + Host_ + ":" +
                           std::to_string(Port_));
    // Example: every 60000 ms with jitter gives an interval from 54000 to 66000 ms. Intervals
    // under 10 ms, including 0, get no jitter.
    int every = RegisterEveryMs_;
    if (Jitter_ && every >= 10) {
        std::uniform_int_distribution<int> shift(-every / 10, every / 10);
        every += shift(JitterRandom_);
    }
    // A zero interval, meaning register once, leaves no registration planned.
    NextRegistration_ = every > 0 ? TSimController::SystemSteadyMs() + every : 0;
}

// The probe may come first, followed by several envelopes back to back. Each loop turn consumes
// one registration reply, or one data envelope with its frame. Anything else ends the datagram.
void TUdpRoad::HandleDatagram(const TBytes& bytes, const std::string& from, int fromPort) {
    TBytes rest = bytes;
    if (StartsWith(rest, Gprs::kTestProbe)) {
        Controller_.Log().Note("test probe from " + from + ":" + std::to_string(fromPort));
        SendTo(from, fromPort, Gprs::kTestAnswer);
        // std::string counts the probe's characters without the terminating NUL.
        rest.erase(0, std::string(Gprs::kTestProbe).size());
    }
    while (rest.size() >= Gprs::kDataHeaderSize) {
        if (StartsWith(rest, kRegistrationReply)) {
            Controller_.Log().Note("registration answered by " + from);
            rest.erase(0, Gprs::kDataHeaderSize);
            continue;
        }
        if (!StartsWith(rest, kPcData)) break;
        rest.erase(0, Gprs::kDataHeaderSize);
        // Bytes before Frame::kStart, such as stray bytes, are skipped.
        const size_t start = rest.find(static_cast<char>(Frame::kStart));
        if (start == TBytes::npos || rest.size() < start + kMinFrame) break;
        rest.erase(0, start);
        // The key comes from the frame's third byte, and the length byte at offset 4 is read
        // through it.
        const std::uint8_t key = ByteAt(rest, 2) ^ Frame::kScrambleBase;
        // The frame takes that length plus 5 bytes, capped at what is left. A length of 10 takes
        // 15 bytes, or 12 when only 12 remain.
        const size_t size = std::min<size_t>(rest.size(), (ByteAt(rest, 4) ^ key) + 5u);
        Controller_.Receive(ScrambleFrom4th(rest.substr(0, size), key));
        rest.erase(0, size);
    }
}

// A reply may hold several frames. Each one is logged, passed through ScrambleFrom4th with a key
// from its second byte, and prefixed with the data header and any stray bytes. The whole list then
// goes through the fault injector's Transfers before sending.
void TUdpRoad::SendDue() {
    TFaultInjector& faults = Controller_.Faults();
    for (const std::vector<TBytes>& reply : Controller_.TakeDue()) {
        std::vector<TBytes> datagrams;
        for (const TBytes& frame : reply) {
            Controller_.Log().Sent(frame);
            const std::uint8_t key = ByteAt(frame, 1) ^ Frame::kScrambleBase;
            datagrams.push_back(Gprs::DataHeader(Id_) + faults.StrayBytes() +
                                ScrambleFrom4th(frame, key));
        }
        for (const TBytes& datagram : faults.Transfers(datagrams)) Send(datagram);
    }
}

// Handles datagrams until ReceiveFrom returns false.
void TUdpRoad::TakeDatagrams() {
    TBytes bytes;
    std::string from;
    int fromPort = 0;
    while (Socket_.ReceiveFrom(bytes, from, fromPort)) HandleDatagram(bytes, from, fromPort);
}

void TUdpRoad::Serve() {
    SendDue();
    // Due replies go out before a registration that may also be due.
    if (NextRegistration_ > 0 && TSimController::SystemSteadyMs() >= NextRegistration_) Register();
}

std::optional<std::int64_t> TUdpRoad::NextDueMs() const {
    std::optional<std::int64_t> due = Controller_.NextDueMs();
    // The earlier of the controller's next due reply and the planned registration.
    if (NextRegistration_ > 0 && (!due || NextRegistration_ < *due)) due = NextRegistration_;
    return due;
}

void TUdpRoad::Poll(int timeoutMs) {
    // The controller's next due reply bounds the wait. A planned registration can shorten it
    // further, down to 0 when the registration is already late.
    int wait = Controller_.MsUntilNext(timeoutMs);
    if (NextRegistration_ > 0) {
        const std::int64_t toRegistration = NextRegistration_ - TSimController::SystemSteadyMs();
        wait = static_cast<int>(std::clamp<std::int64_t>(toRegistration, 0, wait));
    }
    pollfd fd{Socket_.Fd(), POLLIN, 0};
    // Serve runs whether or not a datagram came, so replies and registrations go out even on a
    // quiet socket.
    if (::poll(&fd, 1, wait) > 0) TakeDatagrams();
    Serve();
}

void TUdpRoad::Run(const std::atomic<bool>& stop) {
    // Run registers at once, which replaces any first time set by PlanRegistrations.
    Register();
    while (!stop.load()) Poll(kIdleMs);
}
