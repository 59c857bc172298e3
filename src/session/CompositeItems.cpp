/*
 * Two constant tables list, in wire order, the items that make up a composite item's data and how
 * many bytes each takes. The accessors return read-only spans over that static storage, so callers
 * neither copy nor own the tables.
 */
#include "session/CompositeItems.h"

#include "protocol/Catalogue.h"

namespace {

// Fixed sizes add up to 23 bytes (1+1+8+2+2+2+1+1+5); the holiday list takes everything after
// them.
constexpr TItemPart kOptions[] = {
    {Item::PerformMode, 1},     {Item::WeekendsType, 1},     {Item::RtuClock, 8},
    {Item::Longitude, 2},       {Item::Latitude, 2},         {Item::RtuTimeZone, 2},
    {Item::StdOnCorrection, 1}, {Item::StdOffCorrection, 1}, {Item::SomeDaysStdOn, 5},
    {Item::HolidaysList, 0},
};

// Fixed sizes add up to 25 bytes before the route table, which takes the rest.
constexpr TItemPart kAdvancedOptions[] = {
    {Item::LoopsInUse, 2},        {Item::LoopsIsStreetLamp, 2}, {Item::KeepLcuStatusFlag, 1},
    {Item::AutoSaveInterval, 1},  {Item::WarningMode, 1},       {Item::LightMeterControl, 1},
    {Item::WarningParameters, 4}, {Item::RestartPowerFlag, 1},  {Item::CenterPhoneNumber, 11},
    {Item::CenterAddress, 1},     {Item::RouteAddressMap, 0},
};

}  // namespace

std::span<const TItemPart> OptionsParts() {
    return kOptions;
}
std::span<const TItemPart> AdvancedOptionsParts() {
    return kAdvancedOptions;
}
