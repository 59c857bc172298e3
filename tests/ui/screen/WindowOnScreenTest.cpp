// The window and its dialogs on a real display under a window manager (see on-screen.sh): every
// visible control can be reached inside the area the window manager leaves free, on a laptop's
// 1366x768 screen with a panel as on a 1920x1080 one.

#include <QAbstractButton>
#include <QChart>
#include <QComboBox>
#include <QDockWidget>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGuiApplication>
#include <QLegend>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QWindow>
#include <functional>
#include <string>
#include <vector>

#include "../WindowFixture.h"
#include "app/SystemInit.h"
#include "pgstore/PgStore.h"
#include "platform/Clock.h"
#include "schedules/Themes.h"
#include "stations/Station6Class.h"
#include "stations/StationReading.h"
#include "status/ReadingSeries.h"
#include "support/PgCluster.h"
#include "support/StoredStations.h"
#include "ui/ChooseLampsModeFrm.h"
#include "ui/ChooseLoopModeFrm.h"
#include "ui/ReadingsChart.h"
#include "ui/RedefineLampsMaskFrm.h"
#include "ui/udlgSure.h"
#include "ui/ufrmChooseLongLat.h"
#include "ui/ufrmChooseMode.h"
#include "ui/ufrmChooseTheme.h"
#include "ui/ufrmGetString.h"
#include "ui/ufrmInputLongitude.h"
#include "ui/ufrmPortSetting.h"
#include "ui/ufrmWaitForProgress.h"

namespace {

constexpr int kLimitMs = 20000;

QRect Room() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QString Describe(const QWidget* widget) {
    QString name = widget->objectName();
    if (name.isEmpty())
        if (auto* button = qobject_cast<const QAbstractButton*>(widget)) name = button->text();
    return QString("%1 \"%2\"").arg(widget->metaObject()->className(), name);
}

// The scroll area whose content holds `widget`, if any, and that content.
const QScrollArea* ScrollAreaOf(const QWidget* widget, const QWidget** content) {
    for (const QWidget* up = widget; up && !up->isWindow(); up = up->parentWidget()) {
        const QWidget* parent = up->parentWidget();
        if (!parent) break;
        if (auto* scroll = qobject_cast<const QScrollArea*>(parent->parentWidget()))
            if (scroll->widget() == up) {
                *content = up;
                return scroll;
            }
    }
    return nullptr;
}

// Why the visible `widget` cannot be seen or scrolled to; empty when it can. A control counts
// when it lies inside each of its parents up to its window (or up to the content of the scroll
// area that holds it, and that scroll area counts in turn) and, on the screen, inside the
// available area.
QString Unreachable(const QWidget* widget, const QRect& room) {
    const QWidget* content = nullptr;
    const QScrollArea* scroll = ScrollAreaOf(widget, &content);
    const QWidget* top = scroll ? content : widget->window();
    const auto inTop = [top](const QWidget* w) {
        return QRect(w == top ? QPoint() : w->mapTo(top, QPoint()), w->size());
    };
    const QRect rect = inTop(widget);
    for (const QWidget* up = widget; up != top;) {
        up = up->parentWidget();
        if (!inTop(up).contains(rect))
            return QString("%1 is cut off by %2").arg(Describe(widget), Describe(up));
    }
    if (scroll) return Unreachable(scroll, room);
    const QRect global(widget->mapToGlobal(QPoint()), widget->size());
    if (!room.contains(global))
        return QString("%1 at (%2,%3 %4x%5) leaves the free area (%6,%7 %8x%9)")
            .arg(Describe(widget))
            .arg(global.x()).arg(global.y()).arg(global.width()).arg(global.height())
            .arg(room.x()).arg(room.y()).arg(room.width()).arg(room.height());
    return {};
}

// The window's frame leaves the available area.
QString OffTheArea(const QWidget& window, const QRect& room) {
    const QRect frame = window.frameGeometry();
    if (room.contains(frame)) return {};
    return QString("the frame of %1 at (%2,%3 %4x%5) leaves the free area")
        .arg(Describe(&window))
        .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

// Every visible control of the window that cannot be reached.
QStringList UnreachableControls(const QWidget& window) {
    QStringList faults;
    const QRect room = Room();
    if (QString fault = OffTheArea(window, room); !fault.isEmpty()) faults << fault;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->window() != &window || widget->size().isEmpty())
            continue;
        if (QString fault = Unreachable(widget, room); !fault.isEmpty()) faults << fault;
    }
    return faults;
}

// With RTU_PAGE_PICTURES naming a folder, the whole screen is saved there as NAME.png (the
// pictures of the README).
void SaveScreen(QWidget& window, const QString& name) {
    const QString folder = qEnvironmentVariable("RTU_PAGE_PICTURES");
    if (folder.isEmpty()) return;
    // Painted now, on the same connection the screen is then read from.
    window.repaint();
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/" + name + ".png"));
}

// What of a chart cannot be read on this screen: a text cut short or out of sight, a line
// whose legend entry is missing.
QStringList Unreadable(const QChartView& view) {
    QStringList faults;
    const QChart* chart = view.chart();
    const QRectF shown = view.mapToScene(view.viewport()->rect()).boundingRect();
    const QLegend* legend = chart->legend();
    QStringList entries;
    for (const QGraphicsItem* item : view.scene()->items()) {
        const auto* text = dynamic_cast<const QGraphicsTextItem*>(item);
        if (!text || !text->isVisible() || text->toPlainText().isEmpty()) continue;
        const QString plain = text->toPlainText();
        const QRectF place = text->sceneBoundingRect();
        const bool entry = legend->isAncestorOf(text);
        if (plain.contains("...") || plain.contains(QChar(0x2026)))
            faults << QString("\"%1\" is cut short").arg(plain);
        else if (!shown.contains(place) || (entry && !legend->sceneBoundingRect().contains(place)))
            faults << QString("\"%1\" is out of sight").arg(plain);
        else if (entry)
            entries << plain;
    }
    for (const QAbstractSeries* line : chart->series())
        if (!entries.contains(line->name()))
            faults << QString("the legend does not show \"%1\"").arg(line->name());
    return faults;
}

TStationReading Reading(TReadingKind kind, TDateTime at, decltype(TStationReading::Values) values) {
    TStationReading r;
    r.Kind = kind;
    r.Station = 1;
    r.Item = kind == TReadingKind::Energy ? 115 : 113;
    r.Received = at;
    r.Values = std::move(values);
    return r;
}

// The window manager framed the window and it is on the screen.
bool Framed(const QWidget& window) {
    return ProcessEventsUntil(
        [&] {
            return window.windowHandle() && window.windowHandle()->isExposed() &&
                   window.frameGeometry().size() != window.size();
        },
        kLimitMs);
}

// Gives a window that has just been framed the moment to move itself inside the free area (the
// frame can arrive after the window was placed); the walk then says whether it got there.
void Settle(const QWidget& window) {
    ProcessEventsUntil([&] { return Room().contains(window.frameGeometry()); }, kLimitMs);
    ProcessPendingEvents();
}

class WindowOnScreenTest : public WindowFixture {
protected:
    void SetUp() override {
        // The window manager may publish its free area a moment after the display starts.
        const int panel = qEnvironmentVariableIntValue("RTU_SCREEN_PANEL");
        ASSERT_TRUE(ProcessEventsUntil(
            [&] {
                const QScreen* screen = QGuiApplication::primaryScreen();
                return screen->availableGeometry().height() ==
                       screen->geometry().height() - panel;
            },
            kLimitMs))
            << "the window manager's free area never appeared";
    }
    void StartFramed() {
        // The place list, for the place dialog.
        WriteWholeFile(Dir.File("LongLat.Ini"), ReadWholeFile(RTU_SHIPPED_PLACES));
        // A station in the list, as on an engineer's laptop.
        StoreStation("城东1号控制柜", 2, 5, "13800000005");
        ASSERT_NO_FATAL_FAILURE(StartWindow());
        ASSERT_TRUE(Framed(*Window)) << "the window manager never framed the window";
        Settle(*Window);
    }
    void ExpectReachable(const QWidget& window, const QString& where) {
        const QStringList faults = UnreachableControls(window);
        EXPECT_TRUE(faults.isEmpty()) << where.toStdString() << ":\n  "
                                      << faults.join("\n  ").toStdString();
    }
    // Shows the dialog beside the window, as its Execute would, and walks it.
    void ExpectDialogReachable(QDialog& dialog) {
        dialog.show();
        // Placed by the window manager before it is mapped; its frame is not always reported
        // back for a short-lived dialog, so the test waits for the mapping only.
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return dialog.windowHandle() && dialog.windowHandle()->isExposed(); },
            kLimitMs))
            << Describe(&dialog).toStdString() << " " << LastMessage();
        Settle(dialog);
        ExpectReachable(dialog, dialog.windowTitle());
        dialog.close();
    }
};

TEST_F(WindowOnScreenTest, EveryPageOfTheWindowCanBeReached) {
    ASSERT_NO_FATAL_FAILURE(StartFramed());
    EXPECT_EQ(Window->minimumSize(), Window->maximumSize()) << "the window is fixed-size";
    auto* pages = Find<QTabWidget>("pcMain");
    for (int k = 0; k < pages->count(); ++k) {
        pages->setCurrentIndex(k);
        ProcessPendingEvents();
        ExpectReachable(*Window, pages->tabText(k));
        SaveScreen(*Window, pages->widget(k)->objectName());
    }
    // The other control mode shows the controller group in place of the station list.
    Find<QComboBox>("cmbControlMode")->setCurrentIndex(TfrmTest::kControlDirect);
    ProcessPendingEvents();
    ExpectReachable(*Window, "直接电缆");
}

// A place saved on a larger screen lies inside this screen's size, so it is restored; the window
// then moves up and left into the free area rather than hang below the panel.
TEST_F(WindowOnScreenTest, APlaceSavedLowOnTheScreenIsPulledIntoTheFreeArea) {
    Dir.Write("rtu-utility.Ini",
              "[System]\r\nServerPort=0\r\n[PropertyOfTfrmTest_0]\r\nFormLeft=300\r\n"
              "FormTop=400\r\n");
    ASSERT_NO_FATAL_FAILURE(StartFramed());
    EXPECT_TRUE(ProcessEventsUntil([&] { return Room().contains(Window->frameGeometry()); },
                                   kLimitMs))
        << OffTheArea(*Window, Room()).toStdString();
    ExpectReachable(*Window, "FormTop=400");
}

TEST_F(WindowOnScreenTest, TheTracePanelOpensOnTheScreen) {
    ASSERT_NO_FATAL_FAILURE(StartFramed());
    Find<QToolButton>("btnShowTrace")->click();
    auto* dock = Find<QDockWidget>("dockTrace");
    ASSERT_TRUE(ProcessEventsUntil([&] { return dock->isVisible(); }, kLimitMs));
    ProcessPendingEvents();
    ExpectReachable(*Window, "帧跟踪");
    // Floating, it draws its own title bar: no window manager's frame to wait for.
    if (dock->isFloating()) {
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return dock->windowHandle() && dock->windowHandle()->isExposed(); },
            kLimitMs));
        ExpectReachable(*dock, "帧跟踪 (floating)");
        dock->repaint();
    }
    SaveScreen(*Window, "trace-panel");
}

TEST_F(WindowOnScreenTest, EveryDialogCanBeReached) {
    // The place dialog was last as large as this screen, low on it.
    Dir.Write("rtu-utility.Ini",
              "[System]\r\nServerPort=0\r\n[PropertyOfTfrmChooseLongLat_0]\r\nFormLeft=0\r\n"
              "FormTop=200\r\nFormWidth=1366\r\nFormHeight=768\r\n");
    ASSERT_NO_FATAL_FAILURE(StartFramed());
    TStation6Test& station = *CurrentStation();
    TOnOffInfo streetLamp;
    streetLamp.IsStreetLamp = true;
    streetLamp.Entry(1).IsUsed = true;
    const std::function<QDialog*()> dialogs[] = {
        [&] { return new TfrmPortSetting(TPortSettings{}, Window.get()); },
        [&] { return new TfrmInputLongitude(TRegion{102.7, 25.04, 8, 0, 0}, Window.get()); },
        [&] { return new TfrmChooseLongLat(Window.get()); },
        [&] { return new TfrmGetString({"清除数据区", "需要输入口令", "", '*'}, Window.get()); },
        [&] { return new TdlgSure("确认要退出系统吗?", "是", "否", "请确认", Window.get()); },
        [&] { return new TfrmChooseTheme(TfrmChooseTheme::ctLoad, "", Window.get()); },
        [&] { return new TfrmChooseTheme(TfrmChooseTheme::ctSave, "", Window.get()); },
        [&] { return new TfrmChooseMode(&station, {1, false}, Window.get()); },
        [&] { return new TfrmChooseLampsMode(streetLamp, &station, Window.get()); },
        [&] { return new TfrmChooseLoopMode(TOnOffInfo{}, Window.get()); },
        [&] { return new TfrmRedefineLampsMask(station, 16, false, Window.get()); },
        [&] { return new TfrmWaitForProgress(Window.get()); },
    };
    for (const auto& make : dialogs) {
        std::unique_ptr<QDialog> dialog(make());
        ExpectDialogReachable(*dialog);
    }
}

// On a laptop's screen every label, title and legend entry of the loop status page's charts
// reads whole: with the readings of this run (the station files) and with a month of them
// from the team's database, whose date range takes a row of the page.
TEST_F(WindowOnScreenTest, TheChartsReadWhole) {
    const TDateTime now = Now();
    const std::vector<std::string> phases{"A相电压(V)", "B相电压(V)", "C相电压(V)",
                                          "A相电流(A)", "B相电流(A)", "C相电流(A)"};
    for (const bool database : {false, true}) {
        SCOPED_TRACE(database ? "database" : "station files");
        if (database) {
            const std::string connInfo = PgCluster::Shared().MigratedDatabase();
            WriteSettings("ServerPort=0\r\nStoreKind=postgresql\r\nStoreConnection=" + connInfo +
                          "\r\n");
            TIDataPg store(connInfo, Dir.Path());
            ASSERT_EQ(store.AddStation(Station("城东1号控制柜", 2, "13800000005", 5)), 1);
            for (int day = 0; day < 30; ++day) {
                decltype(TStationReading::Values) values;
                for (size_t k = 0; k < phases.size(); ++k)
                    values.emplace_back(phases[k], k < 3 ? 220.0 + day % 7 : 12.5 + day % 5);
                store.RecordReading(Reading(TReadingKind::Status, now - day, values));
                store.RecordReading(Reading(TReadingKind::Energy, now - day,
                                            {{"电表1电能(kWh)", 10000.0 + day * 120},
                                             {"电表2电能(kWh)", 8000.0 + day * 90}}));
            }
            ASSERT_TRUE(store.FlushReadings(kLimitMs));
        }
        ASSERT_NO_FATAL_FAILURE(StartFramed());
        Find<QTabWidget>("pcMain")->setCurrentWidget(Find<QWidget>("tsReadData"));
        Find<QTabWidget>("pcReadData")->setCurrentIndex(1);
        ProcessPendingEvents();
        auto* history = Find<TReadingsChart>("chtHistory");
        auto* energy = Find<TReadingsChart>("chtEnergy");
        if (database) {
            Find<QPushButton>("btnReadStoreHistory")->click();
            ASSERT_TRUE(ProcessEventsUntil([&] { return history->chart()->series().size() == 6; },
                                           kLimitMs))
                << LastMessage();
        } else {
            TReadingTable status, meters;
            status.Columns = phases;
            meters.Columns = {"电表1电能(kWh)", "电表2电能(kWh)"};
            for (int hour = 47; hour >= 0; --hour) {  // two days, oldest first
                const TDateTime at = now - hour / 24.0;
                status.Rows.push_back({at, {220.5 + hour % 3, 221.0, 219.5, 12.5, 13.0, 12.0}});
                meters.Rows.push_back({at, {10000.0 - hour, 8000.0 - hour}});
            }
            history->Show(status);
            energy->Show(meters);
        }
        ProcessPendingEvents();
        for (TReadingsChart* chart : {history, energy})
            EXPECT_EQ(Unreadable(*chart).join("\n").toStdString(), "")
                << chart->objectName().toStdString();
        SaveScreen(*Window, database ? "charts-database" : "charts");
        StopWindow();
    }
}

}  // namespace
