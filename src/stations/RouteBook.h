#pragma once
// The routes of the GPRS terminals (the address and UDP port each was last heard from), kept
// in memory as soon as a terminal is heard and written to the station file behind, at most
// once a second by a writer thread of its own. A storm of registrations after a power cut
// thus costs the receiving thread no file writes; a crash loses at most the last second of
// routes, which the terminals' next registrations bring back.

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

struct TRoute {
    std::string Address;
    int Port = 0;

    bool operator==(const TRoute&) const = default;
};

class TRouteBook {
public:
    // `write` saves what Unsaved() answers and then calls Saved(); the writer thread calls it
    // when routes wait, at most once a second. It must not throw.
    explicit TRouteBook(std::function<void()> write);
    ~TRouteBook();
    TRouteBook(const TRouteBook&) = delete;
    TRouteBook& operator=(const TRouteBook&) = delete;

    void Set(int number, const TRoute& route);
    std::optional<TRoute> Find(int number) const;
    // A station whose route in memory is this one.
    std::optional<int> NumberOf(const TRoute& route) const;
    // The station's route is the file's again (it was edited, deleted or its route cleared).
    void Forget(int number);

    std::map<int, TRoute> Unsaved() const;
    // These routes are on disk now; a route set again since stays unsaved.
    void Saved(const std::map<int, TRoute>& written);

    // Ends the writer thread (the owner writes what is left itself).
    void StopWriter();

private:
    void WriterLoop();

    const std::function<void()> Write_;
    mutable std::mutex Lock_;
    std::condition_variable Wake_;
    std::map<int, TRoute> Routes_;
    std::set<int> Unsaved_;
    bool Stopping_ = false;
    std::thread Writer_;
};
