// The station list of a city: the real window on a store of 10,000 GPRS stations, timing how
// long the main thread takes to start with the list, to filter it as an engineer types, to
// clear the filter, and to show a batch of 1,000 registration marks with their counts.
//
//   bench_StationListBench [stations]   (default 10000)

#include <stdlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "stations/udiTest.h"
#include "ui/QtMainThread.h"
#include "ui/RtuApplication.h"
#include "ui/ufrmTest.h"

namespace {

void RunUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Milliseconds of the step and of the events it left behind.
double Timed(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return timer.nsecsElapsed() / 1e6;
}

void WriteCity(const std::string& folder, int stations) {
    std::vector<TStoredStation> city;
    const char* roads[] = {"人民路", "解放路", "中山路", "建设路", "新华街"};
    for (int n = 1; n <= stations; ++n) {
        TStoredStation s;
        s.Name = std::string(roads[n % 5]) + std::to_string(n) + "号柜";
        s.LinkKind = 2;
        s.RtuAddress = n % 10 + 1;
        s.PhoneNumber = std::to_string(13800000000LL + n);
        s.Group = roads[n % 5];
        city.push_back(s);
    }
    TIDataTest(folder).AddStations(city, false);
}

}  // namespace

int main(int argc, char** argv) {
    const int stations = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    char folderName[] = "/tmp/station-list-bench-XXXXXX";
    if (mkdtemp(folderName) == nullptr) return 1;
    const std::string folder = folderName;
    std::ofstream(folder + "/rtu-utility.Ini") << "[System]\r\nServerPort=0\r\n";
    WriteCity(folder, stations);
    TScopedProgramFolder program(folder);
    TRtuApplication app(argc, argv);
    TQtMainThreadBridge bridge;
    int exitCode = 0;
    {
        TfrmTest window;
        QElapsedTimer start;
        start.start();
        window.show();
        RunUntil([&] { return window.Started(); });
        std::printf("stations: %d, window started with its list in %.0f ms\n", stations,
                    start.nsecsElapsed() / 1e6);
        auto* filter = window.findChild<QLineEdit*>("edtStationFilter");
        auto* list = window.findChild<QListWidget*>("lbStations");
        auto* counts = window.findChild<QLabel*>("lblStationCount");
        if (!filter || !list || !counts || list->count() != stations) return 1;
        // Typed a character at a time, as an engineer types.
        for (const char* text : {"解", "解放", "解放路", "解放路1", "13800001", ""}) {
            const double ms = Timed([&] { filter->setText(QString::fromUtf8(text)); });
            std::printf("filter \"%s\": %.1f ms, %s\n", text, ms, counts->text().toUtf8().data());
        }
        // The marks come in one batch a moment later: the longest single pass of the event
        // loop meanwhile is how long the batch held the main thread.
        for (int n = 1; n <= 1000; ++n) window.StationRegistered(n);
        double longest = 0;
        while (!counts->text().startsWith("已注册 1000 ")) {
            longest = std::max(longest, Timed([] {}));
            QThread::msleep(1);
        }
        std::printf("1,000 registration marks: longest event-loop pass %.1f ms, %s\n", longest,
                    counts->text().toUtf8().data());
    }
    std::filesystem::remove_all(folder);
    return exitCode;
}
