#pragma once
// A TCP proxy on 127.0.0.1 in front of the test cluster's Unix socket, for the faults of a
// network path that the server itself never shows: frozen, it forwards nothing more either
// way and keeps every connection open (a server whose processes stopped, a cut path); told
// to lose the next COMMIT's answer, it cuts that connection right after the server answered
// the COMMIT, so the client never learns that it was committed.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PgProxy {
public:
    // In front of the shared test cluster.
    PgProxy();
    ~PgProxy();
    PgProxy(const PgProxy&) = delete;
    PgProxy& operator=(const PgProxy&) = delete;

    // `connInfo` of the cluster, made to pass through the proxy.
    std::string Through(const std::string& connInfo) const;

    void Freeze() { Frozen_ = true; }
    void Thaw() { Frozen_ = false; }
    void LoseNextCommitAnswer() { LoseCommit_ = true; }
    // How many COMMIT answers were lost so far.
    int CommitAnswersLost() const { return Lost_; }

private:
    void Accept();
    void Pump(int client, int server);

    std::string SocketPath_;
    int Listen_ = -1;
    int Port_ = 0;
    std::atomic<bool> Stop_{false};
    std::atomic<bool> Frozen_{false};
    std::atomic<bool> LoseCommit_{false};
    std::atomic<int> Lost_{0};
    std::mutex Lock_;
    std::vector<std::thread> Pumps_;
    std::thread Acceptor_;
};
