// The frame-trace panel under a flood: a background thread (as the sender or the reader would)
// traces 1,000 frames a second for some seconds into the real main window with the panel
// open, while a 1 ms timer on the main thread probes how long the main thread goes unserved.
// Prints the longest gap between probe ticks and its 99th percentile (the stall is the gap
// less the 1 ms interval).
//
//   bench_TracePanelBench [seconds]   (default 10)

#include <stdlib.h>

#include <QDockWidget>
#include <QElapsedTimer>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Logs.h"
#include "base/Paths.h"
#include "comm/FrameTrace.h"
#include "platform/Clock.h"
#include "protocol/Frame.h"
#include "ui/QtMainThread.h"
#include "ui/RtuApplication.h"
#include "ui/TraceDock.h"
#include "ui/ufrmTest.h"

namespace {

constexpr int kFramesPerSecond = 1000;

// A full write packet as the GPRS road traces it.
TBytes Packet(int i) {
    return Frame::BuildFrame(Frame::kWriteKind, "\x05",
                             Frame::PacketBody(170, Frame::BcdTimeStamp(Now()), 16, i % 16 + 1,
                                               TBytes(123, static_cast<char>(i))));
}

void RunUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    char folderName[] = "/tmp/trace-bench-XXXXXX";
    if (mkdtemp(folderName) == nullptr) return 1;
    const std::string folder = folderName;
    std::ofstream(folder + "/rtu-utility.Ini")
        << "[System]\r\nServerPort=0\r\nShowFrameTrace=1\r\n";
    TScopedProgramFolder program(folder);
    TRtuApplication app(argc, argv);
    TQtMainThreadBridge bridge;
    int exitCode = 0;
    {
        TfrmTest window;
        window.show();
        RunUntil([&] { return window.Started(); });
        auto* dock = window.findChild<TTraceDock*>("dockTrace");
        if (dock == nullptr || !dock->isVisible()) {
            std::fprintf(stderr, "the trace panel is not open\n");
            return 1;
        }

        std::vector<double> gaps;
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            gaps.push_back((now - last) / 1e6);
            last = now;
        });

        std::atomic<bool> done{false};
        std::atomic<int> fed{0};
        std::thread producer([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < seconds * kFramesPerSecond; ++i) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(i * 1000));
                TraceGprsFrame(i % 2 == 0, "10.0.0.5", 5001, "13800000005", Packet(i));
                ++fed;
            }
            done = true;
        });
        probe.start();
        last = clock.nsecsElapsed();
        RunUntil([&] { return done.load() && FrameTraceQueue().Pending() == 0; });
        probe.stop();
        producer.join();

        std::vector<double> sorted = gaps;
        std::sort(sorted.begin(), sorted.end());
        const double longest = sorted.empty() ? 0 : sorted.back();
        const double p99 = sorted.empty() ? 0 : sorted[sorted.size() * 99 / 100];
        const auto fileSize = std::filesystem::file_size(TraceLogFile(Now()));
        std::printf("frames traced: %d in %d s (%d/s), panel rows: %d, dropped: %llu\n", fed.load(),
                    seconds, kFramesPerSecond, static_cast<int>(dock->ShownLines().size()),
                    static_cast<unsigned long long>(FrameTraceQueue().Dropped()));
        std::printf("trace file: %llu bytes\n", static_cast<unsigned long long>(fileSize));
        std::printf(
            "main thread probe (1 ms timer): %zu ticks, longest gap %.1f ms, "
            "99th percentile %.1f ms\n",
            gaps.size(), longest, p99);
        exitCode = dock->ShownLines().size() == TTraceDock::kMaxLines ? 0 : 2;
    }
    std::filesystem::remove_all(folder);
    return exitCode;
}
