#pragma once
// A cabinet as the fleet tests play it: a GPRS terminal (a UDP socket on 127.0.0.1) in front
// of a simulated controller (the simulator's own item handler), served on the test's main
// thread. It keeps every request it got and when, and can stay silent, hold its replies back,
// or send something of its own before it answers.

#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "protocol/WireScrambling.h"
#include "sim/ItemHandler.h"
#include "sim/SimState.h"
#include "support/UdpTerminal.h"

class FakeCabinet {
public:
    enum class TMode { Answer, Silent, Hold };

    FakeCabinet(THeadlessBridge& bridge, std::string id, int address)
        : Id(std::move(id)), Bridge_(bridge) {
        State.Address = address;
        Watch_ = bridge.WatchReadable(Terminal.Socket.Fd(), [this] { Drain(); });
    }
    ~FakeCabinet() { Bridge_.StopWatching(Watch_); }
    FakeCabinet(const FakeCabinet&) = delete;
    FakeCabinet& operator=(const FakeCabinet&) = delete;

    void Register(int serverPort) {
        ServerPort_ = serverPort;
        Terminal.SendTo(serverPort, testing_udp::Registration(Id));
    }
    // A plain controller frame through this terminal.
    void SendFrame(const TBytes& plain) {
        Terminal.SendTo(ServerPort_, testing_udp::DataEnvelope(Id, testing_udp::OnTheWire(plain)));
    }
    void ReleaseHeld() {
        for (const TBytes& reply : Held) Answer(reply);
        Held.clear();
    }
    // The items and packet numbers (n/i) of the requests, as "item:P1/2" or "item:G".
    std::vector<std::string> RequestNames() const {
        std::vector<std::string> names;
        for (const TBytes& frame : Requests) {
            const auto request = TItemHandler::ParseRequest(frame, true);
            if (!request) {
                names.push_back("?");
                continue;
            }
            std::string name =
                std::to_string(request->Item) + ":" + static_cast<char>(request->Kind);
            if (request->Kind == 'P')
                name += std::to_string(request->PacketNumber) + "/" +
                        std::to_string(request->PacketCount);
            names.push_back(name);
        }
        return names;
    }

    std::string Id;
    TSimState State;
    TItemHandler Handler{State, true};
    testing_udp::UdpTerminal Terminal;
    TMode Mode = TMode::Answer;
    // Runs with each request before it is answered (the request's index).
    std::function<void(size_t)> BeforeAnswer;
    // Which requests get no answer at all (by index).
    std::function<bool(size_t)> Drop;
    std::vector<TBytes> Requests;
    std::vector<TDateTime> RequestTimes;
    // When the last reply frame to each request went (0: none).
    std::vector<TDateTime> AnsweredAt;
    std::vector<TBytes> Held;
    int RegistrationReplies = 0;

private:
    void Drain() {
        TBytes bytes;
        while (Terminal.Receive(bytes, 0)) {
            if (bytes.starts_with(TBytes("\x7B\x81", 2))) {
                ++RegistrationReplies;
                continue;
            }
            if (!bytes.starts_with(TBytes("\x7B\x89", 2)) || bytes.size() <= 16) continue;
            const TBytes frame = UnscrambleSent(bytes.substr(16));
            const size_t index = Requests.size();
            Requests.push_back(frame);
            RequestTimes.push_back(Now());
            if (BeforeAnswer) BeforeAnswer(index);
            AnsweredAt.push_back(0);
            if (Mode == TMode::Silent || (Drop && Drop(index))) continue;
            for (const TBytes& reply : Handler.Handle(frame)) {
                if (Mode == TMode::Hold) {
                    Held.push_back(reply);
                } else {
                    Answer(reply);
                    AnsweredAt.back() = Now();
                }
            }
        }
    }
    void Answer(const TBytes& reply) { SendFrame(reply); }

    THeadlessBridge& Bridge_;
    int Watch_ = 0;
    int ServerPort_ = 0;
};
