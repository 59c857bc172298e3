#pragma once
// The main window against the simulated controller started as a child process: on a
// pseudo-terminal (the cable) or as a GPRS terminal over UDP.

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <memory>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "app/SystemInit.h"
#include "support/ChildProcess.h"
#include "ui/MessagePanel.h"

class SimWindowFixture : public WindowFixture {
protected:
    void SetUp() override { ClearCurrentData(); }
    void TearDown() override {
        // The simulator goes before the window, so no late frame reaches a closing window.
        Sim.reset();
        ClearCurrentData();
    }

    // Starts rtu-sim with the road's words (and SimOptions); returns its first line (the pty
    // path, or the "udp <port>" line).
    std::string StartSim(std::vector<std::string> road, int address) {
        std::vector<std::string> args = {RTU_SIM_PATH, "--address", std::to_string(address)};
        args.insert(args.end(), SimOptions.begin(), SimOptions.end());
        args.insert(args.end(), road.begin(), road.end());
        Sim = std::make_unique<ChildProcess>(args, Dir / "sim.log");
        return Sim->ReadLine(30000);
    }

    // The simulator on a pseudo-terminal at `address`, the window in direct-cable mode with the
    // port dialog answering that terminal's path and the address in its field.
    void StartOnCable(int address) {
        const std::string pty = StartSim({"--pty"}, address);
        ASSERT_EQ(pty.rfind("/", 0), 0u) << "rtu-sim said: " << pty;
        Prompts.PortSettings = [pty](const TPortSettings& preset) {
            TPortSettings chosen = preset;
            chosen.PortName = pty;
            return std::optional<TPortSettings>(chosen);
        };
        StartWindow();
        Find<QComboBox>("cmbControlMode")->setCurrentIndex(TfrmTest::kControlDirect);
        Find<QLineEdit>("edtRtuAddress")->setText(QString::number(address));
    }

    QString Panel() { return Find<TMessagePanel>("memMessages")->toPlainText(); }
    bool PanelHasLine(const QString& line, int limitMs = 30000) {
        return ProcessEventsUntil([&] { return Panel().split('\n').contains(line); }, limitMs);
    }

    // With RTU_PAGE_PICTURES naming a folder, the window showing the page is saved there as
    // PAGE.png, or under the name given (the pictures of the README).
    void SavePagePicture(const char* page, QString file = {}) {
        const QString folder = qEnvironmentVariable("RTU_PAGE_PICTURES");
        if (folder.isEmpty()) return;
        Find<QTabWidget>("pcMain")->setCurrentWidget(Find<QWidget>(page));
        ProcessPendingEvents();
        if (file.isEmpty()) file = QString(page) + ".png";
        EXPECT_TRUE(Window->grab().save(folder + "/" + file, "PNG"));
    }

    std::vector<std::string> SimOptions;
    std::unique_ptr<ChildProcess> Sim;
};
