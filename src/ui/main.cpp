// rtu-utility: the service engineers' window on the street-lamp controllers.
//
// "--screenshot FILE" saves a picture of the started window as PNG and ends the program
// (the picture of the manual). "--help" and "--version" are answered before any window or
// display is needed (the manual page is made from them on machines without one).

#include <QTimer>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ProgramInfo.h"
#include "app/SystemInit.h"
#include "ui/QtMainThread.h"
#include "ui/QtUserDialogs.h"
#include "ui/RtuApplication.h"
#include "ui/ufrmTest.h"

namespace {

constexpr const char* kUsage =
    "Usage: rtu-utility [OPTION]... [Qt options]\n"
    "The service engineers' window on generation-6 street-lamp controllers: reads and\n"
    "writes their switching plans, clock, place, holidays, loop, alarm, meter and single-lamp\n"
    "settings, and reads their status, over GPRS (a UDP server on this PC) or a serial cable.\n"
    "\n"
    "Options:\n"
    "  --data-dir DIR      keep the settings, the stations and the logs in DIR (or\n"
    "                      RTU_DATA_DIR); by default beside the program, or in\n"
    "                      $XDG_DATA_HOME/rtu-utility (~/.local/share/rtu-utility) when the\n"
    "                      program is installed\n"
    "  --screenshot FILE   save a picture of the started window as PNG and end\n"
    "  -h, --help          show this help and end\n"
    "      --version       show the version and end\n"
    "\n"
    "Environment:\n"
    "  RTU_DATA_DIR        the data folder when --data-dir is not given\n";

// The answer to --help or --version; nothing when the window is to start.
std::optional<std::string> InfoAnswer(int argc, char** argv) {
    switch (InfoRequest(std::vector<std::string>(argv + 1, argv + argc),
                        {"--data-dir", "--screenshot"})) {
        case TInfoRequest::Help:
            return kUsage;
        case TInfoRequest::Version:
            return VersionText("rtu-utility");
        case TInfoRequest::None:
            break;
    }
    return std::nullopt;
}

QString ScreenshotArgument(int argc, char** argv) {
    for (int k = 1; k + 1 < argc; ++k) {
        if (std::string(argv[k]) == "--screenshot") return QString::fromLocal8Bit(argv[k + 1]);
    }
    return {};
}

// Once the window has started, saves its picture and ends the program.
void TakeScreenshotWhenStarted(TfrmTest& window, const QString& file) {
    auto* timer = new QTimer(&window);
    QObject::connect(timer, &QTimer::timeout, &window, [&window, timer, file] {
        if (!window.Started()) return;
        timer->stop();
        window.grab().save(file, "PNG");
        QCoreApplication::exit(0);
    });
    timer->start(200);
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto answer = InfoAnswer(argc, argv)) {
        std::cout << *answer;
        return 0;
    }
    TRtuApplication app(argc, argv);
    TQtMainThreadBridge bridge;
    TQtUserDialogs dialogs;
    if (!InitApplication(argc, argv)) return 1;
    int result = 0;
    {
        // The window goes before the bridge and the dialogs it uses while it closes.
        auto window = std::make_unique<TfrmTest>();
        const QString screenshot = ScreenshotArgument(argc, argv);
        if (!screenshot.isEmpty()) TakeScreenshotWhenStarted(*window, screenshot);
        window->show();
        result = app.exec();
    }
    DoneApplication();
    return result;
}
