/*
 * Holds the controller's action lists together with its clock, week day and current plan, and
 * converts them to and from the byte layout of items 49 and 50. That layout has one count byte per
 * list, followed by each list's encoded part in list order. List(i) maps an index to a list so
 * that the encoders and LoadListParts can walk the lists in item order. LoadListParts empties the
 * lists, then decodes them one by one from a running offset. TRtu6ThemesCRC::CopyTo stamps the
 * read time and the controller's state into a table.
 */
#include "schedules/TimeTables.h"

#include <utility>

namespace {

// The number of lists in item 49; item 50 uses the first four.
constexpr int kLists = 5;

}  // namespace

// ---- TRtuTimeTable -----------------------------------------------------------------------

void TRtuTimeTable::Clear() {
    Updated = 0;
    CurrentDateTime = 0;
}

bool TRtuTimeTable::SameMinuteOfDay(TDateTime a, TDateTime b) {
    // Compares formatted text, so seconds and the date are ignored.
    return FormatDateTime("hhnn", a) == FormatDateTime("hhnn", b);
}

bool TRtuTimeTable::SameMinuteOfYear(TDateTime a, TDateTime b) {
    return FormatDateTime("mmddhhnn", a) == FormatDateTime("mmddhhnn", b);
}

// ---- TRtu6TimeTable ----------------------------------------------------------------------

TRtu6ActionTable& TRtu6TimeTable::List(int i) {
    // Reuses the const overload so that both share one index mapping.
    return const_cast<TRtu6ActionTable&>(std::as_const(*this).List(i));
}

const TRtu6ActionTable& TRtu6TimeTable::List(int i) const {
    // Any index outside 0..3, negative ones included, gives the temporary on/off list.
    switch (i) {
        case 0:
            return Ordinary_;
        case 1:
            return Weekend_;
        case 2:
            return Holiday_;
        case 3:
            return Temporary_;
        default:
            return TempOnOff_;
    }
}

void TRtu6TimeTable::Clear() {
    TRtuTimeTable::Clear();
    RtuWeek = 0;
    CurrentThemeId = kNoTheme;
    Ordinary_ = TRtu6ActionTable();
    Weekend_ = TRtu6ActionTable();
    Holiday_ = TRtu6ActionTable();
    Temporary_ = TRtu6CustomActionTable();
    TempOnOff_ = TRtu6TempActionTable();
}

void TRtu6TimeTable::AssignTo(TIDataObj& target) const {
    // A target of any other type is left unchanged.
    if (auto* table = dynamic_cast<TRtu6TimeTable*>(&target)) *table = *this;
}

bool TRtu6TimeTable::LoadFromBytes(const TBytes& bytes, std::uint16_t streetLampLoops) {
    return bytes.size() >= kLists && LoadListParts(*this, bytes, kLists, streetLampLoops);
}

TBytes TRtu6TimeTable::Encode() const {
    TBytes counts, parts;
    for (int i = 0; i < kLists; ++i) {
        int count = 0;
        parts += ListPart(List(i), count);
        counts.push_back(static_cast<char>(count));
    }
    return counts + parts;
}

bool LoadListParts(TRtu6TimeTable& table, const TBytes& bytes, int lists,
                   std::uint16_t streetLampLoops) {
    // Emptying every list first means the lists after a failing one end up empty rather than
    // keeping old actions.
    for (int i = 0; i < lists; ++i) table.List(i).LoadFromBytes({}, streetLampLoops);
    size_t at = static_cast<size_t>(lists);
    for (int i = 0; i < lists; ++i) {
        TRtu6ActionTable& list = table.List(i);
        // A missing count byte counts as 0.
        const int n = i < static_cast<int>(bytes.size()) ? ByteAt(bytes, i) : 0;
        // A count of n takes n·kActionSize bytes plus the list's date bytes. A count of 0 takes no
        // bytes at all, not even date bytes.
        const size_t size = n > 0 ? static_cast<size_t>(n * kActionSize + list.DateBytes()) : 0;
        // A count that promises more bytes than there are fails its list.
        if (at + size > bytes.size()) return false;
        if (!list.LoadFromBytes(bytes.substr(at, size), streetLampLoops)) return false;
        at += size;
    }
    return true;
}

TBytes FixedTimerPayload(const TRtu6TimeTable& table) {
    TBytes counts, parts;
    for (int i = 0; i < 4; ++i) {
        const TRtu6ActionTable& list = table.List(i);
        int count = 0;
        TBytes part = ListPart(list, count);
        // A list that is not current goes out with count 0 and no part.
        if (!list.IsCurrent()) count = 0, part.clear();
        counts.push_back(static_cast<char>(count));
        parts += part;
    }
    return counts + parts;
}

bool LoadFixedTimerItem(TRtu6TimeTable& table, const TBytes& payload,
                        std::uint16_t streetLampLoops) {
    return payload.size() >= 4 && LoadListParts(table, payload, 4, streetLampLoops);
}

void TRtu6ThemesCRC::CopyTo(TRtu6TimeTable& table) const {
    // Updated is the local time of this copy; CurrentDateTime takes the controller's clock.
    table.Updated = Now();
    table.CurrentDateTime = RtuClock;
    table.RtuWeek = RtuWeek;
    table.CurrentThemeId = CurrentThemeId;
}
