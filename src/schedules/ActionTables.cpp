/*
 * Converts a controller's list of timed switch actions to and from the per-loop plan (theme) used
 * for editing. ToTheme gives each action an effective time on the night axis, sorts the actions by
 * it, and spreads them over each loop's entries. BuildLoopActions goes the other way: it adds each
 * loop's switch-ons and switch-offs through TRtu6ActionTable::Add, which merges actions that are
 * the same except for their loops. The custom and temporary tables put BCD dates before the
 * actions, and the plan-item helpers add a leading count byte. TRtu6ThemesCRC parses the fixed
 * plan-status reply, and TSomeDaysStdOn holds one day's five-byte switch-on adjustment.
 */
#include "schedules/ActionTables.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/CheckError.h"
#include "protocol/Frame.h"
#include "schedules/NightAxis.h"
#include "schedules/SunTimes.h"

namespace {

std::uint16_t LoopBit(int loop) {
    // Loop 1 is bit 0 and loop 3 is 0x0004, so loops must lie in 1..16 to fit the 16-bit mask.
    return static_cast<std::uint16_t>(1u << (loop - 1));
}

// Century, year within the century, month and day in BCD.
TBytes BcdDate(TDateTime date) {
    const TDateParts d = DecodeDate(date);
    TBytes bytes;
    for (int v : {d.Year / 100, d.Year % 100, d.Month, d.Day})
        bytes.push_back(static_cast<char>(ToBcd(v)));
    return bytes;
}

// The date of four BCD bytes from `at`; none when they are not BCD or not a date.
std::optional<TDateTime> DateOfBcd(const TBytes& bytes, size_t at) {
    const TBytes date = bytes.substr(at, 4);
    // Near the end of the bytes, substr gives fewer than four bytes and the size check refuses
    // them; TryEncodeDate refuses BCD that is no real date, such as month 13.
    if (date.size() != 4 || !IsBcdText(date)) return std::nullopt;
    const int year = FromBcd(ByteAt(date, 0)) * 100 + FromBcd(ByteAt(date, 1));
    return TryEncodeDate(year, FromBcd(ByteAt(date, 2)), FromBcd(ByteAt(date, 3)));
}

bool NotAfterToday(TDateTime date) {
    // True when the date's day is today or later.
    return Today() <= DateOf(date);
}

// ---- Action list to plan -------------------------------------------------------------------

struct TTimedAction {
    TRtu6Action Action;
    TDateTime Time = 0;  // effective, on the night axis
};

// A switch-off carries no lamp mode; a switch-on with one is for a street-lamp loop.
bool LampModesFit(const TRtu6Action& action, std::uint16_t streetLampLoops) {
    if (!action.HasLampMode()) return true;
    // A lamp mode on a switch-on that reaches no street-lamp loop makes the whole list unfit.
    return action.IsOn() && (action.GetLoops() & streetLampLoops) != 0;
}

// Effective times in list order; a relative time counts from an earlier action only.
bool ComputeTimes(std::vector<TTimedAction>& actions) {
    for (size_t i = 0; i < actions.size(); ++i) {
        const TRtu6Action& action = actions[i].Action;
        const TDateTime hhmm = action.TimeOfDay();
        TDateTime& time = actions[i].Time;
        switch (action.TimeKind()) {
            case kKindAtSunset:
                time = NightTime(TodaySunset());
                break;
            case kKindAtSunrise:
                time = NightTime(TodaySunrise());
                break;
            case kKindAtTime:
                time = NightTime(hhmm);
                break;
            case kKindAfterAction: {
                const size_t ref = static_cast<size_t>(action.RefIndex());
                // RefIndex is 1-based and must name an action already timed (1..i), so action 3
                // with RefIndex 1 and 00:30 comes 30 minutes after action 1. Any other reference
                // counts from 0.
                const TDateTime base = ref >= 1 && ref <= i ? actions[ref - 1].Time : 0;
                time = NightTime(hhmm + base);
                break;
            }
            case kKindBeforeSunset:
                time = NightTime(TodaySunset() - hhmm);
                break;
            default:
                // Any other time kind, such as before sunrise, makes the whole conversion fail.
                return false;
        }
    }
    return true;
}

// Exchange sort: equal times keep no particular order but are never swapped.
void SortByTime(std::vector<TTimedAction>& actions) {
    for (size_t i = 0; i + 1 < actions.size(); ++i)
        for (size_t j = i + 1; j < actions.size(); ++j)
            if (actions[i].Time > actions[j].Time) std::swap(actions[i], actions[j]);
}

bool SetOnTime(const TRtu6Action& action, TOnceOnOffInfo& entry) {
    switch (action.TimeKind()) {
        case kKindAtSunset:
            entry.OnTimeMode = kModeSun;
            // A sun time carries no offset, so OnTime is left as it was.
            return true;
        case kKindAtTime:
            entry.OnTimeMode = kModeFixed;
            break;
        case kKindAfterAction:
            entry.OnTimeMode = kModeAfterPrevious;
            break;
        case kKindBeforeSunset:
            entry.OnTimeMode = kModeBeforeSunset;
            break;
        default:
            return false;
    }
    // For fixed, after-previous and before-sunset modes, the action's hh:mm is the time or the
    // offset.
    entry.OnTime = action.TimeOfDay();
    return true;
}

bool SetOffTime(const TRtu6Action& action, TOnceOnOffInfo& entry) {
    switch (action.TimeKind()) {
        case kKindAtSunrise:
            entry.OffTimeMode = kModeSun;
            return true;
        case kKindAtTime:
            entry.OffTimeMode = kModeFixed;
            break;
        case kKindAfterAction:
            entry.OffTimeMode = kModeAfterPrevious;
            break;
        default:
            // A switch-off cannot be timed before sunset or at sunset.
            return false;
    }
    entry.OffTime = action.TimeOfDay();
    return true;
}

// The actions that switch one loop, in night order. A pairs loop whose first action is a
// switch-off and whose last is a switch-on has a pair that wraps past noon (on at 06:00, off
// at 18:00): that switch-off closes the last pair, so it moves to the end.
std::vector<const TRtu6Action*> ActionsOfLoop(const std::vector<TTimedAction>& sorted, int loop,
                                              bool streetLamp) {
    std::vector<const TRtu6Action*> actions;
    for (const TTimedAction& timed : sorted)
        if (timed.Action.GetLoops() & LoopBit(loop)) actions.push_back(&timed.Action);
    if (!streetLamp && actions.size() >= 2 && !actions.front()->IsOn() && actions.back()->IsOn())
        std::rotate(actions.begin(), actions.begin() + 1, actions.end());
    return actions;
}

// The entries of one loop from the sorted actions. A street-lamp loop is switched on, changed
// and switched off once; other loops alternate on and off. The night's switch-off of a
// street-lamp loop goes to entry 1, so it needs no seventh entry.
bool LoopFromActions(const std::vector<TTimedAction>& sorted, int loop, bool streetLamp,
                     TOnOffInfo& entries) {
    entries.IsStreetLamp = streetLamp;
    // prevOff starts false for a street-lamp loop and true for others. The checks below then allow
    // street-lamp loops any number of switch-ons followed by one switch-off, and other loops only
    // on, off, on, off and so on, starting with on.
    bool prevOff = !streetLamp;
    int p = 1;
    for (const TRtu6Action* action : ActionsOfLoop(sorted, loop, streetLamp)) {
        const bool fillsEntryP = action->IsOn() || !streetLamp;
        // A street-lamp switch-off does not use entry p (it goes to entry 1), so only actions that
        // fill entry p are held to the entry limit.
        if (fillsEntryP && p > kEntriesPerLoop) return false;
        if (action->IsOn()) {
            if (streetLamp == prevOff) return false;
            TOnceOnOffInfo& entry = entries.Entry(p);
            entry.IsUsed = true;
            if (!SetOnTime(*action, entry)) return false;
            if (streetLamp) {
                entry.LampsMode = action->LampMode();
                entry.Saving = action->IsSaving();
                // Each street-lamp switch-on fills its own entry. In other loops, the switch-on
                // and the following switch-off share entry p, and only the switch-off advances it.
                ++p;
            }
        } else {
            // A switch-off with no switch-on before it would leave an entry not in use.
            if (prevOff) return false;
            // Any switch-on after this switch-off is refused through prevOff, so resetting p
            // cannot overwrite a later entry.
            if (streetLamp) p = 1;
            if (!SetOffTime(*action, entries.Entry(p))) return false;
            if (!streetLamp) ++p;
        }
        prevOff = !action->IsOn();
    }
    return true;
}

// ---- Plans to action lists -------------------------------------------------------------------

// Adds the actions of one loop to a list; r is the position of the loop's preceding action.
class TLoopBuilder {
public:
    // Previous_ starts at -1, so the first action has no preceding action to count from.
    TLoopBuilder(TRtu6ActionTable& list, int loop) : List_(list), Loop_(loop) {}

    bool On(const TOnceOnOffInfo& entry, bool withLampMode) {
        TRtu6Action action;
        return action.MakeOn(entry, Loop_, withLampMode, Previous_) && Add(action);
    }
    bool Off(const TOnceOnOffInfo& entry) {
        TRtu6Action action;
        return action.MakeOff(entry, Loop_, Previous_) && Add(action);
    }

private:
    bool Add(const TRtu6Action& action) {
        // Add gives the position of the merged or new action, or -1 when the list is full. That
        // position becomes the reference for the loop's next relative action.
        Previous_ = List_.Add(action);
        return Previous_ != -1;
    }
    TRtu6ActionTable& List_;
    int Loop_;
    int Previous_ = -1;
};

// A loop's first switch-on has nothing before it: "after the previous action" is sunset.
TOnceOnOffInfo FirstEntry(const TOnceOnOffInfo& entry) {
    TOnceOnOffInfo first = entry;
    // A fixed, before-sunset or sunset switch-on time is kept as it is.
    if (first.OnTimeMode == kModeAfterPrevious) first.OnTimeMode = kModeSun;
    return first;
}

}  // namespace

bool BuildLoopActions(const TOnOffInfo& entries, int loop, bool streetLamp, TRtu6ActionTable& list) {
    TLoopBuilder builder(list, loop);
    const int used = entries.UsedCount();
    if (streetLamp) {
        // Street-lamp order is every switch-on in entry order, then one switch-off taken from
        // entry 1's off time.
        if (!builder.On(FirstEntry(entries.Entry(1)), true)) return false;
        for (int k = 2; k <= used; ++k)
            if (!builder.On(entries.Entry(k), true)) return false;
        return builder.Off(entries.Entry(1));
    }
    for (int k = 1; k <= used; ++k) {
        const TOnceOnOffInfo& entry = k == 1 ? FirstEntry(entries.Entry(1)) : entries.Entry(k);
        // Each entry of a normal loop yields its switch-on and then its switch-off, so the off may
        // count from its own on.
        if (!builder.On(entry, false) || !builder.Off(entry)) return false;
    }
    return true;
}

bool SameForMerging(const TRtu6Action& a, const TRtu6Action& b) {
    // Loops are not compared, because merged actions combine them. Lamp modes are compared only
    // when both actions have one, so an action with a lamp mode can merge with one without.
    if (a.IsOn() != b.IsOn()) return false;
    if (a.HasLampMode() && b.HasLampMode() &&
        (a.IsCustomBank() != b.IsCustomBank() || a.ModeNumber() != b.ModeNumber() ||
         a.IsSaving() != b.IsSaving()))
        return false;
    return a.TimeKind() == b.TimeKind() && a.Hour() == b.Hour() && a.Minute() == b.Minute() &&
           a.RefIndex() == b.RefIndex();
}

// ---- TRtu6ActionTable ------------------------------------------------------------------------

TRtu6ActionTable::TRtu6ActionTable(int maxCount) : Slots_(static_cast<size_t>(maxCount)) {}

int TRtu6ActionTable::Count() const {
    int n = 0;
    while (n < MaxCount() && Slots_[n] && Slots_[n]->IsValid()) ++n;
    return n;
}

const TRtu6Action* TRtu6ActionTable::Get(int i) const {
    if (i < 1 || i > MaxCount() || !Slots_[i - 1]) return nullptr;
    // Get reads any slot in 1..MaxCount, also one past Count, and gives nullptr only for an empty
    // or out-of-range slot.
    return &*Slots_[i - 1];
}

void TRtu6ActionTable::Put(int i, const TRtu6Action& action) {
    if (i >= 1 && i <= MaxCount()) Slots_[i - 1] = action;
}

void TRtu6ActionTable::Clear() {
    for (auto& slot : Slots_) slot.reset();
}

void TRtu6ActionTable::AssignTo(TIDataObj& target) const {
    auto* list = dynamic_cast<TRtu6ActionTable*>(&target);
    // Assigning to a different type or to itself does nothing; otherwise dates, days and all slots
    // are copied.
    if (!list || list == this) return;
    list->StartDate = StartDate;
    list->Days = Days;
    list->Slots_ = Slots_;
}

int TRtu6ActionTable::IndexOf(const TRtu6Action& action) const {
    const int n = Count();
    for (int i = 1; i <= n; ++i)
        if (SameForMerging(*Get(i), action)) return i;
    return -1;
}

std::uint16_t TRtu6ActionTable::CheckCode() const {
    return Crc16(Encode());
}

bool TRtu6ActionTable::IsCurrent() const {
    // A table without dates is always current; the dated subclasses override this.
    return true;
}

int TRtu6ActionTable::Add(const TRtu6Action& action) {
    const int p = IndexOf(action);
    if (p != -1) {
        TRtu6Action& stored = *Slots_[p - 1];
        // Merging ORs the loops: an existing switch-on for loop 1 (0x0001) that meets the same
        // switch-on for loop 3 becomes 0x0005 and keeps its position.
        stored.SetLoops(stored.GetLoops() | action.GetLoops());
        // The street-lamp loops of a shared switch-on run in its lamp mode, saving included.
        if (action.HasLampMode() && !stored.HasLampMode()) {
            if (action.IsCustomBank())
                stored.SetCustomMode(action.ModeNumber());
            else
                stored.SetStandardMode(action.ModeNumber());
            stored.SetSaving(action.IsSaving());
        }
        return p;
    }
    const int n = Count();
    // When the list is full, nothing changes and -1 is returned.
    if (n + 1 > MaxCount()) return -1;
    Slots_[n] = action;
    return n + 1;
}

bool TRtu6ActionTable::SameActions(const TRtu6ActionTable& other) const {
    const int n = Count();
    for (int i = 1; i <= n; ++i) {
        const TRtu6Action* theirs = other.Get(i);
        if (!theirs || !Get(i)->SameAs(*theirs)) return false;
    }
    return true;
}

bool TRtu6ActionTable::SameAs(const TIDataObj& other) const {
    const auto* list = dynamic_cast<const TRtu6ActionTable*>(&other);
    return list && SameActions(*list);
}

bool TRtu6ActionTable::LoadActions(const TBytes& bytes) {
    Clear();
    const size_t n = bytes.size() / kActionSize;
    // The bytes must hold a whole number of actions and no more actions than there are slots.
    bool ok = bytes.size() % kActionSize == 0 && n <= static_cast<size_t>(MaxCount());
    for (size_t i = 0; ok && i < n; ++i) {
        TRtu6Action action;
        ok = action.LoadFromBytes(bytes.substr(i * kActionSize, kActionSize));
        Slots_[i] = action;
    }
    // If any action fails to load, the slots already filled are emptied too, so a failed load
    // leaves an empty table.
    if (!ok) Clear();
    return ok;
}

bool TRtu6ActionTable::LoadFromBytes(const TBytes& bytes, std::uint16_t streetLampLoops) {
    // Loading also requires that the actions form a valid plan for the given street-lamp loops;
    // otherwise the table is emptied.
    if (LoadActions(bytes) && ToTheme(streetLampLoops)) return true;
    Clear();
    return false;
}

TBytes TRtu6ActionTable::EncodeActions() const {
    TBytes bytes;
    const int n = Count();
    for (int i = 1; i <= n; ++i) bytes += Get(i)->Encode();
    return bytes;
}

TBytes TRtu6ActionTable::Encode() const {
    // The base table encodes only its actions; the dated subclasses put their dates first.
    return EncodeActions();
}

std::optional<TTheme> TRtu6ActionTable::ToTheme(std::uint16_t streetLampLoops) const {
    TTheme theme;
    std::vector<TTimedAction> actions;
    // The times start at 0 and are filled in by ComputeTimes.
    for (int i = 1; i <= Count(); ++i) actions.push_back({*Get(i), 0});
    // An empty list is a valid, empty theme.
    if (actions.empty()) return theme;
    for (const TTimedAction& timed : actions)
        if (!LampModesFit(timed.Action, streetLampLoops)) return std::nullopt;
    if (!ComputeTimes(actions)) return std::nullopt;
    SortByTime(actions);
    for (int loop = 1; loop <= kThemeLoops; ++loop) {
        const bool streetLamp = (streetLampLoops & LoopBit(loop)) != 0;
        // One loop that cannot be turned into entries makes the whole theme fail.
        if (!LoopFromActions(actions, loop, streetLamp, theme.Loop(loop))) return std::nullopt;
    }
    return theme;
}

// ---- TRtu6CustomActionTable ------------------------------------------------------------------

bool TemporaryPlanEndFits(TDateTime startDate, int days) {
    if (days < 1) return true;
    // With no days there is no end to check. Otherwise the last day, start + days - 1, must not
    // pass the end of year 9999.
    return days <= kMaxTemporaryPlanDays &&
           IncDay(DateOf(startDate), days - 1) <= EncodeDate(9999, 12, 31);
}

bool TRtu6CustomActionTable::IsCurrent() const {
    // Current when the start is today or later and the table covers at least one day.
    return NotAfterToday(StartDate) && Days >= 1;
}

bool TRtu6CustomActionTable::SameAs(const TIDataObj& other) const {
    const auto* list = dynamic_cast<const TRtu6CustomActionTable*>(&other);
    return list && list->StartDate == StartDate && list->Days == Days && SameActions(*list);
}

bool TRtu6CustomActionTable::LoadFromBytes(const TBytes& bytes, std::uint16_t streetLampLoops) {
    Clear();
    StartDate = 0;
    Days = 0;
    // Empty bytes mean no custom plan: the table is left empty with no dates, and the load
    // succeeds.
    if (bytes.empty()) return true;
    // The first 8 bytes are the BCD start and end dates; the actions follow.
    if (bytes.size() < 8 || (bytes.size() - 8) % kActionSize != 0) return false;
    const std::optional<TDateTime> start = DateOfBcd(bytes, 0);
    const std::optional<TDateTime> end = DateOfBcd(bytes, 4);
    if (!start || !end || !TRtu6ActionTable::LoadFromBytes(bytes.substr(8), streetLampLoops))
        return false;
    StartDate = *start;
    // Days counts both end dates, so an end equal to the start gives 1; std::max stops the count
    // from going below 0.
    Days = std::max(0, static_cast<int>(MilliSecondsFrom(*end, *start) / kMilliSecondsPerDay) + 1);
    return true;
}

TBytes TRtu6CustomActionTable::Encode() const {
    // Without dates nothing is encoded, and ListPart then sends the list with a count of 0.
    if (StartDate == 0 || Days < 1) return {};
    // The end date is start + Days - 1, which matches the +1 on load: Days 3 gives an end two days
    // after the start.
    return BcdDate(StartDate) + BcdDate(IncDay(StartDate, Days - 1)) + EncodeActions();
}

// ---- TRtu6TempActionTable --------------------------------------------------------------------

bool TRtu6TempActionTable::IsCurrent() const {
    return NotAfterToday(StartDate);
}

bool TRtu6TempActionTable::SameAs(const TIDataObj& other) const {
    const auto* list = dynamic_cast<const TRtu6TempActionTable*>(&other);
    return list && list->StartDate == StartDate && SameActions(*list);
}

// The list is checked as a temporary on/off, not as a plan: its switch-on and switch-off
// happen on one date, so a morning switch-on before an afternoon switch-off is fine here
// although the night order of a plan would refuse it.
bool TRtu6TempActionTable::LoadFromBytes(const TBytes& bytes, std::uint16_t streetLampLoops) {
    Clear();
    StartDate = 0;
    if (bytes.empty()) return true;
    // The first 4 bytes are the single BCD date.
    if (bytes.size() < 4 || (bytes.size() - 4) % kActionSize != 0) return false;
    const std::optional<TDateTime> date = DateOfBcd(bytes, 0);
    // LoadActions is used rather than the base LoadFromBytes, so the plan check does not apply;
    // ToTempTheme checks the list instead.
    if (!date || !LoadActions(bytes.substr(4))) return false;
    StartDate = *date;
    if (ToTempTheme(streetLampLoops)) return true;
    Clear();
    // A failed check leaves neither actions nor a date.
    StartDate = 0;
    return false;
}

TBytes TRtu6TempActionTable::Encode() const {
    if (StartDate == 0) return {};
    return BcdDate(StartDate) + EncodeActions();
}

std::optional<TTempTheme> TRtu6TempActionTable::ToTempTheme(std::uint16_t streetLampLoops) const {
    TTempTheme temp;
    for (int i = 1; i <= Count(); ++i) {
        const TRtu6Action& action = *Get(i);
        // Actions that switch no loop are skipped.
        if (action.GetLoops() == 0) continue;
        // Only fixed times are allowed, because a temporary switch has a real date and time.
        if (action.TimeKind() != kKindAtTime) return std::nullopt;
        const TDateTime at = DateOf(StartDate) + action.TimeOfDay();
        if (action.IsOn()) {
            temp.OnUsed = true;
            temp.OnDateTime = at;
            if (action.HasLampMode()) {
                if ((action.GetLoops() & streetLampLoops) == 0) return std::nullopt;
                temp.LampsMode = action.LampMode();
                temp.Saving = action.IsSaving();
            } else {
                // A switch-on without its own lamp mode gets lamp mode 1.
                temp.LampsMode = 1;
            }
        } else {
            temp.OffUsed = true;
            temp.OffDateTime = at;
        }
        // Later actions overwrite earlier ones, so the loops, and the on or off time, come from
        // the last action of that kind that switches any loop.
        temp.Loops = action.GetLoops();
    }
    return temp;
}

// ---- Plans in editing form -------------------------------------------------------------------

bool SameEntry(const TOnceOnOffInfo& a, const TOnceOnOffInfo& b) {
    // A sun mode ignores the stored time, so entries that differ only in a stale time still match.
    return a.IsUsed == b.IsUsed && a.OnTimeMode == b.OnTimeMode && a.OffTimeMode == b.OffTimeMode &&
           (a.OnTimeMode == kModeSun || a.OnTime == b.OnTime) &&
           (a.OffTimeMode == kModeSun || a.OffTime == b.OffTime) && a.LampsMode == b.LampsMode &&
           a.Saving == b.Saving;
}

bool SameLoop(const TOnOffInfo& a, const TOnOffInfo& b) {
    // Two loops without a schedule are equal whatever their kind or leftover entries.
    if (!a.HasSchedule() && !b.HasSchedule()) return true;
    if (a.HasSchedule() != b.HasSchedule() || a.IsStreetLamp != b.IsStreetLamp) return false;
    for (int k = 1; k <= kEntriesPerLoop; ++k)
        if (!SameEntry(a.Entry(k), b.Entry(k))) return false;
    return true;
}

bool SameTheme(const TTheme& a, const TTheme& b) {
    for (int s = 1; s <= kThemeLoops; ++s)
        if (!SameLoop(a.Loop(s), b.Loop(s))) return false;
    return true;
}

bool IsEmptyTheme(const TTheme& theme) {
    // A theme is empty when it matches a default-built theme loop by loop.
    return SameTheme(theme, TTheme{});
}

void SetLoopKind(bool streetLamp, TOnOffInfo& entries) {
    // Nothing changes when the kind already matches or the loop has no schedule. A change keeps
    // only entry 1, with lamp mode 1 for a street-lamp loop and 0 otherwise.
    if (entries.IsStreetLamp == streetLamp || !entries.HasSchedule()) return;
    for (int k = 2; k <= kEntriesPerLoop; ++k) entries.Entry(k).Clear();
    entries.Entry(1).LampsMode = streetLamp ? 1 : 0;
    entries.IsStreetLamp = streetLamp;
}

// ---- Payloads of the plan items ----------------------------------------------------------------

TBytes ListPart(const TRtu6ActionTable& list, int& count) {
    count = list.Count();
    TBytes part = count > 0 ? list.Encode() : TBytes{};
    // A temporary list without its dates cannot be sent: it goes as an empty one.
    if (part.empty()) count = 0;
    return part;
}

TBytes PlanItemPayload(const TRtu6ActionTable& list) {
    int count = 0;
    const TBytes part = ListPart(list, count);
    // The payload is a count byte followed by the encoded list, dates included.
    return TBytes(1, static_cast<char>(count)) + part;
}

bool LoadPlanItem(TRtu6ActionTable& list, const TBytes& payload, std::uint16_t streetLampLoops) {
    const int n = payload.empty() ? 0 : ByteAt(payload, 0);
    // The expected size is n actions plus the list's date bytes, with no dates at all when n is 0.
    // An empty part then loads as an empty list.
    const size_t size = n > 0 ? static_cast<size_t>(n * kActionSize + list.DateBytes()) : 0;
    // A payload shorter than its count claims empties the list and reports failure.
    if (payload.empty() || 1 + size > payload.size()) {
        list.LoadFromBytes({}, streetLampLoops);  // empties it, dates included
        return false;
    }
    // Bytes after the counted part are ignored.
    return list.LoadFromBytes(payload.substr(1, size), streetLampLoops);
}

// ---- Plan status -----------------------------------------------------------------------------

std::optional<int> ThemeIdOfCode(int code) {
    if (code == 0) return kNoTheme;
    // Codes 1..4 are themes 0..3, and codes 5..7 are refused.
    if (code >= 1 && code <= 4) return code - 1;
    return std::nullopt;
}

namespace {

// Item 65's coding: wire 1..4 are modes 0..3, 0 is unknown (4), 5..7 are refused.
std::optional<int> PerformModeOfCode(int code) {
    if (code == 0) return 4;
    if (code >= 1 && code <= 4) return code - 1;
    return std::nullopt;
}

std::uint16_t Word(const TBytes& bytes, size_t at) {
    return static_cast<std::uint16_t>(ByteAt(bytes, at) << 8 | ByteAt(bytes, at + 1));
}

int SignedByte(std::uint8_t b) {
    return static_cast<std::int8_t>(b);
}

}  // namespace

void TRtu6ThemesCRC::Clear() {
    *this = TRtu6ThemesCRC{};
}

bool TRtu6ThemesCRC::IsWeekendDay(int day) const {
    // Day 1 is bit 0 of WeekendDays.
    return day >= 1 && day <= 7 && (WeekendDays >> (day - 1)) & 1;
}

bool TRtu6ThemesCRC::LoadFromBytes(const TBytes& bytes) {
    Clear();
    if (bytes.empty()) return true;
    // The reply has a fixed layout: a 7-byte BCD clock, then the week day, the theme code, the
    // perform mode and the weekend mask. A length byte and a check word follow for each plan from
    // byte 11, then reserved fields and two signed corrections at 33 and 34.
    if (bytes.size() != kSize) return false;
    const std::optional<int> theme = ThemeIdOfCode(ByteAt(bytes, 8) & 7);
    const std::optional<int> mode = PerformModeOfCode(ByteAt(bytes, 9) & 7);
    const TDateTime clock = Frame::DecodeBcdDateTime(bytes.substr(0, 7));
    // Nothing is stored until every check passes, and the Clear above ensures a refused reply
    // leaves the record empty.
    if (clock == 0 || !theme || !mode) return false;
    RtuClock = clock;
    RtuWeek = ByteAt(bytes, 7);
    CurrentThemeId = *theme;
    PerformMode = *mode;
    // Seven bits are kept, one for each week day.
    WeekendDays = ByteAt(bytes, 10) & 0x7F;
    for (size_t i = 0; i < Plans.size(); ++i) {
        const size_t at = 11 + 3 * i;
        Plans[i] = {ByteAt(bytes, at), Word(bytes, at + 1)};
    }
    Reserved1 = Word(bytes, 26);
    Reserved2 = Word(bytes, 28);
    Reserved3 = ByteAt(bytes, 30);
    Reserved4 = Word(bytes, 31);
    // The corrections are signed: 0xFE gives -2.
    StdOnCorrection = SignedByte(ByteAt(bytes, 33));
    StdOffCorrection = SignedByte(ByteAt(bytes, 34));
    return true;
}

bool TRtu6ThemesCRC::LoadCurrentPlanCode(const TBytes& bytes) {
    if (bytes.size() != 1) return false;
    const std::optional<int> theme = ThemeIdOfCode(ByteAt(bytes, 0) & 7);
    if (!theme) return false;
    CurrentThemeId = *theme;
    return true;
}

std::string TRtu6ThemesCRC::AsText() const {
    static const char* const kNames[] = {"普通方案", "周末方案", "节日方案", "临时方案",
                                         "临时开关灯设置表"};
    std::string text;
    for (size_t i = 0; i < Plans.size(); ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "%s长度:%2d,校验码:%.2x%.2x", kNames[i], Plans[i].Length,
                      Plans[i].Code >> 8, Plans[i].Code & 0xFF);
        // The lines are separated by CRLF, with none after the last.
        if (i > 0) text += "\r\n";
        text += line;
    }
    return text;
}

// ---- TSomeDaysStdOn --------------------------------------------------------------------------

TSomeDaysStdOn TSomeDaysStdOn::ForChoice(int kind, TDateTime time) {
    TSomeDaysStdOn record;
    // Any other kind gives a default record.
    if (kind != kNewTime && kind != kEarlier) return record;
    TRtu6Action action;
    const TDateTime minute = TruncToMinute(time);
    // The time is kept to the minute. A new time becomes a fixed-time action, and an earlier one
    // becomes a before-sunset offset.
    kind == kNewTime ? action.AtTime(minute) : action.BeforeSunset(minute);
    const TDateParts today = DecodeDate(Today());
    // The record holds today's BCD month and day, then action bytes 1..3; AdjustTime later reads
    // bytes 3 and 4 as BCD hour and minute.
    record.Bytes_ = {ToBcd(today.Month), ToBcd(today.Day), action.GetByte(1), action.GetByte(2),
                     action.GetByte(3)};
    return record;
}

bool TSomeDaysStdOn::LoadFromBytes(const TBytes& bytes) {
    Clear();
    if (bytes.size() != kSize) return false;
    for (size_t i = 0; i < Bytes_.size(); ++i) Bytes_[i] = ByteAt(bytes, i);
    // A record that fails validation is cleared, so a failed load leaves no bytes behind.
    if (IsValid()) return true;
    Clear();
    return false;
}

TBytes TSomeDaysStdOn::Encode() const {
    return TBytes(Bytes_.begin(), Bytes_.end());
}

TDateTime TSomeDaysStdOn::AdjustDate() const {
    // The record holds no year, so the current year is used; a month and day that make no date
    // give 0.
    return TryEncodeDate(YearOf(Today()), FromBcd(Bytes_[0]), FromBcd(Bytes_[1])).value_or(0);
}

TDateTime TSomeDaysStdOn::AdjustTime() const {
    return TryEncodeTime(FromBcd(Bytes_[3]), FromBcd(Bytes_[4]), 0).value_or(0);
}

bool TSomeDaysStdOn::IsValid() const {
    const int kind = AdjustKind();
    if (kind == kNoAdjustment) return true;
    if (kind != kNewTime && kind != kEarlier) return false;
    // An adjustment needs a real date and an hour above 0, so a time in hour 0 is refused.
    return AdjustDate() != 0 && DecodeTime(AdjustTime()).Hour > 0;
}
