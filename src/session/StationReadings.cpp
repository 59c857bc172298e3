/*
 * Turns a decoded reply into a stored reading. ReadingOfReply picks a reading kind by item and
 * builds named values from the session's reply records; the raw payload is only attached. Items
 * other than loop status, timer report, alarms, energy, lamp status, plan codes, work table and
 * clock give no reading. HandReadingToStore runs after a successful decode and passes the reading
 * on only when the global store is a station store that keeps history.
 */
#include "session/StationReadings.h"

#include <string>

#include "protocol/Catalogue.h"
#include "session/ReplyRecords.h"
#include "session/Rtu6Class.h"
#include "stations/StationBase.h"
#include "stations/StationStore.h"
#include "status/ReadingSeries.h"
#include "status/Rtu6Status.h"

namespace {

using TValues = decltype(TStationReading::Values);

// These names are indexed in step with TRtu6ThemesCRC::Plans, so Plans can have at most these five
// entries.
constexpr const char* kPlanNames[] = {"普通方案", "周末方案", "节日方案", "临时方案",
                                      "临时开关灯设置表"};
constexpr int kNotMeasured = 0xFFFF;

TValues StatusValues(const TRtu6Status& status) {
    TValues values = {{"输入状态", status.InputState()},
                      {"输出状态", status.OutputState()},
                      {"柜门打开", status.DoorOpen() ? 1 : 0}};
    const int light = status.LightLevel();
    // A light level equal to kNotMeasured is stored as no value rather than as a number.
    values.emplace_back("照度(lx)",
                        light == kNotMeasured ? std::nullopt : std::optional<double>(light));
    values.emplace_back(VoltageColumn(1), status.VoltageA());
    values.emplace_back(VoltageColumn(2), status.VoltageB());
    values.emplace_back(VoltageColumn(3), status.VoltageC());
    // One current column is added per phase, numbered from 1 to kPhases.
    for (int phase = 1; phase <= kPhases; ++phase)
        values.emplace_back(CurrentColumn(phase), status.Current(phase));
    return values;
}

TValues EnergyValues(const TRtu6Status& status) {
    TValues values;
    for (int k = 1; k <= status.MeterCount(); ++k)
        values.emplace_back(MeterColumn(k), status.MeterReading(k));
    return values;
}

TValues LampValues(const TRtu6LCUStatus& lamps) {
    TValues values;
    // Lamp numbers 1 to 255 are scanned, and lamps reporting kNoData get no column, so the list
    // may be empty.
    for (int lamp = 1; lamp <= 255; ++lamp)
        if (const int state = lamps.LampStatus(lamp); state != TRtu6LCUStatus::kNoData)
            values.emplace_back("单灯" + std::to_string(lamp) + "状态", state);
    return values;
}

TValues PlanCodeValues(const TRtu6ThemesCRC& status) {
    TValues values;
    for (std::size_t k = 0; k < status.Plans.size(); ++k) {
        values.emplace_back(std::string(kPlanNames[k]) + "长度", status.Plans[k].Length);
        values.emplace_back(std::string(kPlanNames[k]) + "校验码", status.Plans[k].Code);
    }
    values.emplace_back("当前方案", status.CurrentThemeId);
    return values;
}

}  // namespace

std::optional<TStationReading> ReadingOfReply(const TRtu6& session, const TReplyRecords& records,
                                              int item, const TBytes& data, TDateTime received) {
    TStationReading reading;
    switch (item) {
        case Item::TimerReport:
        case Item::LoopStatus:
            reading.Kind = TReadingKind::Status;
            reading.Values = StatusValues(records.Status);
            break;
        case Item::Alarms:
            // Kept with the loop status: the payload holds the alarms, the count says how many.
            reading.Kind = TReadingKind::Status;
            reading.Values = {{"报警条数", records.Status.AlarmCount()}};
            break;
        case Item::Energy:
            reading.Kind = TReadingKind::Energy;
            reading.Values = EnergyValues(records.Status);
            break;
        case Item::LcuStatus:
            reading.Kind = TReadingKind::Lamps;
            reading.Values = LampValues(records.Parameters.LcuStatus);
            break;
        case Item::RtuTime:
            reading.Kind = TReadingKind::PlanCodes;
            reading.Values = PlanCodeValues(records.PlanStatus);
            break;
        case Item::WorkTable:
            reading.Kind = TReadingKind::PlanCodes;
            reading.Values = {{"时间点数", records.WorkTable.Count()}};
            break;
        case Item::RtuClock:
            reading.Kind = TReadingKind::ClockSkew;
            // Gives the seconds between the controller's clock and the reply's received time:
            // MilliSecondsFrom divided by 1000, so 2500 ms gives 2.5.
            reading.Values = {{"时钟偏差(s)", static_cast<double>(MilliSecondsFrom(
                                                  records.PlanStatus.RtuClock, received)) /
                                                  1000.0}};
            break;
        default:
            // Any other item gives no reading, and HandReadingToStore then stores nothing.
            return std::nullopt;
    }
    reading.Item = item;
    reading.Received = received;
    reading.Data = data;
    // Without a station the reading carries neither a station id nor a device id.
    if (session.Station) {
        reading.Station = session.Station->StationId();
        // A GPRS terminal is known by the number it registers with: the stored station's
        // phone number, which the fleet's lanes give their stations without a device ID.
        if (session.LinkKind() == kLinkGprs) {
            reading.DeviceId = session.Station->DeviceId();
            if (reading.DeviceId.empty()) reading.DeviceId = session.Station->PhoneNumber();
        }
    }
    return reading;
}

void HandReadingToStore(const TRtu6& session, const TReplyRecords& records, int item,
                        const TBytes& data) {
    // A store that is not a TStationStore, or one that keeps no history, gets nothing.
    auto* store = dynamic_cast<TStationStore*>(GlobalStore());
    if (!store || !store->KeepsHistory()) return;
    // Now() becomes the received time, so a clock-skew reading is measured against the moment of
    // storing.
    if (auto reading = ReadingOfReply(session, records, item, data, Now()))
        store->RecordReading(*reading);
}
