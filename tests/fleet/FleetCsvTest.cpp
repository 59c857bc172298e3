// A fleet job's results file: what a station or a controller put into it cannot become a
// formula when a spreadsheet opens it, and a resumed job reads it back as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fleet/FleetCsv.h"
#include "platform/Clock.h"
#include "support/CsvText.h"

TEST(FleetCsv, TextsThatLookLikeFormulasGoOutAsTextAndComeBackAsTheyWere) {
    TFleetResult formula;
    formula.Number = 1;
    formula.Name = "=HYPERLINK(\"http://x\",\"y\")";
    formula.DeviceId = "13800000001";
    formula.Address = 3;
    formula.Outcome = TFleetOutcome::Verified;
    formula.Attempts = 1;
    formula.Started = EncodeDateTime(2026, 12, 13, 8, 30, 0);
    formula.Ended = formula.Started + 1.0 / 86400;
    formula.Value = "@cmd|' /c calc'!A0";  // a controller's version text
    TFleetResult clock = formula;
    clock.Number = 2;
    clock.Name = "'quoted";
    clock.Value = "-120";  // a clock difference stays a number
    TFleetResult dash = formula;
    dash.Number = 3;
    dash.Name = "-abc";
    dash.Value = "+3";
    const std::vector<TFleetResult> results = {formula, clock, dash};

    const std::string text = FleetCsv(results);
    const CsvRows rows = ParseCsvText(text.substr(3));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1][0], "'=HYPERLINK(\"http://x\",\"y\")");
    EXPECT_EQ(rows[1][8], "'@cmd|' /c calc'!A0");
    EXPECT_EQ(rows[2][0], "''quoted");
    EXPECT_EQ(rows[2][8], "-120");
    EXPECT_EQ(rows[3][0], "'-abc");
    EXPECT_EQ(rows[3][8], "+3");

    std::string error;
    const auto back = ParseFleetCsv(text, error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->size(), results.size());
    for (std::size_t k = 0; k < results.size(); ++k) {
        EXPECT_EQ((*back)[k].Name, results[k].Name);
        EXPECT_EQ((*back)[k].Value, results[k].Value);
        EXPECT_EQ((*back)[k].Number, results[k].Number);
    }
}
