// rtu-utility: the service engineers' window on the street-lamp controllers.
//
// "--screenshot FILE" saves a picture of the started window as PNG and ends the program
// (the picture of the manual). "--fleet COMMAND" runs a fleet job over every GPRS station as
// soon as their terminals have registered, so that a job can be started and watched without a
// mouse. "--help" and "--version" are answered before any window or display is needed (the
// manual page is made from them on machines without one).

#include <QTimer>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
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
    "  --fleet COMMAND     run a fleet job over all GPRS stations in the job dialog once\n"
    "                      the GPRS link is open and their terminals have registered (60 s\n"
    "                      at most): status, energy, version, clock, or set-clock (which\n"
    "                      asks first)\n"
    "  -h, --help          show this help and end\n"
    "      --version       show the version and end\n"
    "\n"
    "Environment:\n"
    "  RTU_DATA_DIR        the data folder when --data-dir is not given\n";

// The answer to --help or --version; nothing when the window is to start.
std::optional<std::string> InfoAnswer(int argc, char** argv) {
    switch (InfoRequest(std::vector<std::string>(argv + 1, argv + argc),
                        {"--data-dir", "--screenshot", "--fleet"})) {
        case TInfoRequest::Help:
            return kUsage;
        case TInfoRequest::Version:
            return VersionText("rtu-utility");
        case TInfoRequest::None:
            break;
    }
    return std::nullopt;
}

// The value after `option`, or nothing when it is not given.
std::optional<std::string> OptionValue(int argc, char** argv, const std::string& option) {
    for (int k = 1; k + 1 < argc; ++k) {
        if (argv[k] == option) return std::string(argv[k + 1]);
    }
    return std::nullopt;
}

// The commands of the job dialog.
bool IsFleetCommand(const std::string& name) {
    static const std::set<std::string> names = {"status", "energy", "version", "clock",
                                                "set-clock"};
    return names.count(name) > 0;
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
    const auto fleet = OptionValue(argc, argv, "--fleet");
    if (fleet && !IsFleetCommand(*fleet)) {
        std::cerr << "rtu-utility: --fleet wants status, energy, version, clock or set-clock, "
                  << "not \"" << *fleet << "\"\n";
        return 2;
    }
    TRtuApplication app(argc, argv);
    TQtMainThreadBridge bridge;
    TQtUserDialogs dialogs;
    if (!InitApplication(argc, argv)) return 1;
    int result = 0;
    {
        // The window goes before the bridge and the dialogs it uses while it closes.
        auto window = std::make_unique<TfrmTest>();
        const auto screenshot = OptionValue(argc, argv, "--screenshot");
        if (screenshot && !screenshot->empty())
            TakeScreenshotWhenStarted(*window, QString::fromLocal8Bit(screenshot->c_str()));
        if (fleet) window->StartFleetJobWhenLinked(QString::fromStdString(*fleet));
        window->show();
        result = app.exec();
    }
    DoneApplication();
    return result;
}
