#pragma once
// A comm view that keeps the panel lines, the station marks and the task outcomes, in place for the lifetime of
// the object.

#include <string>
#include <vector>

#include "comm/CommView.h"

class RecordingCommView : public TCommView {
public:
    RecordingCommView() { SetCommView(this); }
    ~RecordingCommView() override { SetCommView(nullptr); }

    void AddMessage(const std::string& line) override { Lines.push_back(line); }
    void AddAlert(const std::string& line) override { Alerts.push_back(line); }
    void StationRegistered(int stationNumber) override { Registered.push_back(stationNumber); }
    void TaskEnded(const TTaskOutcome& outcome) override {
        Outcomes.push_back(outcome);
        LinesAtOutcome.push_back(Lines.size());
    }

    std::vector<std::string> Lines;
    std::vector<std::string> Alerts;
    std::vector<int> Registered;
    std::vector<TTaskOutcome> Outcomes;
    std::vector<size_t> LinesAtOutcome;  // how many lines had been shown when each came
};
