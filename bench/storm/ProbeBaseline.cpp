// The registration storm's yardstick: the least a Qt program can do with the storm. It takes
// every datagram off the same kind of socket as the window (the window's own socket class,
// watched by a QSocketNotifier on the main thread, drained in the same batches) and answers
// the "GPRS Test..." probe with "GPRS Ok."; everything else is read and dropped. What the
// probe's round trip shows here is the machine and the event loop, not the program.
//
//     gprs-storm-baseline PORT

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "platform/UdpSocket.h"

namespace {

constexpr std::string_view kProbe = "GPRS Test...";
constexpr std::string_view kProbeAnswer = "GPRS Ok.";
constexpr int kMaxDatagramsPerEvent = 1024;  // as the window drains its socket

void Drain(UdpSocket& socket) {
    std::string bytes, address;
    int port = 0;
    for (int k = 0; k < kMaxDatagramsPerEvent && socket.ReceiveFrom(bytes, address, port); ++k) {
        if (std::string_view(bytes).starts_with(kProbe)) socket.SendTo(address, port, kProbeAnswer);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gprs-storm-baseline PORT\n");
        return 2;
    }
    UdpSocket socket;
    try {
        socket.Open(std::stoi(argv[1]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gprs-storm-baseline: %s\n", e.what());
        return 1;
    }
    QSocketNotifier notifier(socket.Fd(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&socket] { Drain(socket); });
    return app.exec();
}
