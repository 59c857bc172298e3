#pragma once
// Plans written to many stations at once. The engineer edits one set of plans on the plans
// page; each station gets them made into action lists for its own loops (its street-lamp
// loops take the street-lamp entries), so two cabinets of one job may get different bytes.
// The write is proven by the check codes the controller reports for its plans (item 58),
// compared with those of the lists sent.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/ByteUtils.h"
#include "schedules/ActionTables.h"
#include "schedules/Themes.h"
#include "stations/StoredStation.h"

struct TFleetPlans {
    TTheme Ordinary;
    TTheme Weekend;
    TTheme Holiday;
    TCustomTheme Temporary;
    // What the engineer calls them: a saved plan's name, or "方案页" for the page's plans.
    std::string Caption;
};

// The payload of item 50 for this station: each plan with the loop kinds of the station's
// street-lamp loops, made into action lists for its loops. nullopt, with `error` (the
// user's text), when the plans make no lists for it (too many actions, an entry that makes
// no action).
std::optional<TBytes> FleetPlansPayload(const TFleetPlans& plans, const TStoredStation& station,
                                        std::string& error);

// A plan's length and check code as the controller reports them (item 58): its count byte
// and the CRC-16 of its list bytes.
using TPlanChecks = std::array<TPlanCheck, 4>;
inline bool operator==(const TPlanCheck& a, const TPlanCheck& b) {
    return a.Length == b.Length && a.Code == b.Code;
}
// The checks of the ordinary, weekend, holiday and temporary plans that a controller holding
// this item-50 payload reports; nullopt for a payload that is no item 50.
std::optional<TPlanChecks> PlanChecksOfPayload(const TBytes& item50);
// The same four as a reply of item 58 reports them; nullopt for data that is no such reply.
std::optional<TPlanChecks> PlanChecksOfStatus(const TBytes& item58);
// "2:A3F1 0:0000 0:0000 0:0000": length and check code of each, in that order.
std::string PlanChecksText(const TPlanChecks& checks);
