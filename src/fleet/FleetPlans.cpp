#include "fleet/FleetPlans.h"

#include <cstdio>

#include "fleet/FleetJob.h"
#include "platform/CheckError.h"
#include "schedules/TimeTables.h"
#include "schedules/WorkingThemes.h"
#include "stations/Station6Class.h"
#include "stations/StationPlans.h"

namespace {

constexpr size_t kPlanLists = 4;  // ordinary, weekend, holiday, temporary plan

}  // namespace

std::optional<TBytes> FleetPlansPayload(const TFleetPlans& plans, const TStoredStation& station,
                                        std::string& error) {
    TTheme ordinary = plans.Ordinary, weekend = plans.Weekend, holiday = plans.Holiday;
    TCustomTheme temporary = plans.Temporary;
    for (TTheme* theme : {&ordinary, &weekend, &holiday, &temporary.Theme})
        ApplyLoopKinds(*theme, station.LoopsMask);
    const std::unique_ptr<TStation6Test> lane = FleetLaneStation(0, station);
    TRtu6TimeTable table;
    bool built = false;
    try {
        built = BuildTimeTable(*lane, ordinary, weekend, holiday, temporary, TTempTheme(), table);
    } catch (const TCheckError&) {
        // A lamp mode the controller does not know: no lists, as for too many actions.
        built = false;
    }
    if (!built) {
        error = "方案无法按该控制柜的回路生成动作表(开关次数过多, 或有无法执行的设置).";
        return std::nullopt;
    }
    return FixedTimerPayload(table);
}

std::optional<TPlanChecks> PlanChecksOfPayload(const TBytes& item50) {
    if (item50.size() < kPlanLists) return std::nullopt;
    // The lists' shapes: how many actions each holds, what dates go in front of them.
    const TRtu6TimeTable lists;
    TPlanChecks checks;
    size_t at = kPlanLists;
    for (size_t k = 0; k < kPlanLists; ++k) {
        const TRtu6ActionTable& list = lists.List(static_cast<int>(k));
        const int count = ByteAt(item50, k);
        // A controller takes no more than its list holds.
        if (count > list.MaxCount()) return std::nullopt;
        const size_t size =
            count == 0 ? 0 : static_cast<size_t>(kActionSize * count + list.DateBytes());
        if (at + size > item50.size()) return std::nullopt;
        checks[k] = {count, Crc16(std::string_view(item50).substr(at, size))};
        at += size;
    }
    if (at != item50.size()) return std::nullopt;
    return checks;
}

std::optional<TPlanChecks> PlanChecksOfStatus(const TBytes& item58) {
    TRtu6ThemesCRC status;
    // An empty record counts as read for the window; here it proves nothing.
    if (item58.empty() || !status.LoadFromBytes(item58)) return std::nullopt;
    TPlanChecks checks;
    for (size_t k = 0; k < checks.size(); ++k) checks[k] = status.Plans[k];
    return checks;
}

std::string PlanChecksText(const TPlanChecks& checks) {
    std::string text;
    for (const TPlanCheck& check : checks) {
        char one[16];
        std::snprintf(one, sizeof one, "%d:%04X", check.Length, check.Code);
        if (!text.empty()) text += ' ';
        text += one;
    }
    return text;
}
