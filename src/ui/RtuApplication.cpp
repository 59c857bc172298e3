#include "ui/RtuApplication.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <exception>

#include "base/Logs.h"
#include "base/UserDialogs.h"
#include "app/Version.h"
#include "platform/CheckError.h"

const char* const kApplicationTitle = "澄岚智能化可编程路灯控制器实用工具 " RTU_VERSION;

namespace {
std::function<void(const std::string&)> gReport;

// Qt's own texts (file dialogs, the text boxes' menus, the calendar) speak Chinese like the rest
// of the window, whatever the desktop's language.
void UseChineseForQt(QApplication& app) {
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto* translator = new QTranslator(&app);
    if (translator->load(chinese, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
}

}  // namespace

TRtuApplication::TRtuApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // No display name: the toolkit would append it to every window title, and the titles
    // are the program's own captions.
    setApplicationName("rtu-utility");
    UseChineseForQt(*this);
}

bool TRtuApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ReportUnexpectedError(e.what());
    } catch (...) {
        ReportUnexpectedError("unknown exception");
    }
    return false;
}

void SetUnexpectedErrorReport(std::function<void(const std::string&)> report) {
    gReport = std::move(report);
}

void ReportUnexpectedError(const std::string& message) {
    ShowError("AppException:", message);
    if (gReport) gReport(message);
}

void RunGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const TCheckError& e) {
        Dialogs().ShowMessage(e.what());
    } catch (const std::exception& e) {
        ReportUnexpectedError(e.what());
    }
}
