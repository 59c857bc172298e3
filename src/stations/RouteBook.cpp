#include "stations/RouteBook.h"

#include <chrono>

namespace {

constexpr auto kWriteInterval = std::chrono::seconds(1);

}  // namespace

TRouteBook::TRouteBook(std::function<void()> write) : Write_(std::move(write)) {}

TRouteBook::~TRouteBook() {
    StopWriter();
}

void TRouteBook::Set(int number, const TRoute& route) {
    std::lock_guard lock(Lock_);
    Routes_[number] = route;
    const bool firstUnsaved = Unsaved_.empty();
    Unsaved_.insert(number);
    // The thread starts with the first route: most stores never see one.
    if (!Writer_.joinable() && !Stopping_) Writer_ = std::thread([this] { WriterLoop(); });
    // The writer waits for a first unsaved route or sits out its interval; waking it for
    // every route of a registration storm would only cost the receiving thread a switch.
    if (firstUnsaved) Wake_.notify_all();
}

std::optional<TRoute> TRouteBook::Find(int number) const {
    std::lock_guard lock(Lock_);
    const auto it = Routes_.find(number);
    if (it == Routes_.end()) return std::nullopt;
    return it->second;
}

std::optional<int> TRouteBook::NumberOf(const TRoute& route) const {
    std::lock_guard lock(Lock_);
    for (const auto& [number, known] : Routes_)
        if (known == route) return number;
    return std::nullopt;
}

void TRouteBook::Forget(int number) {
    std::lock_guard lock(Lock_);
    Routes_.erase(number);
    Unsaved_.erase(number);
}

std::map<int, TRoute> TRouteBook::Unsaved() const {
    std::lock_guard lock(Lock_);
    std::map<int, TRoute> unsaved;
    for (int number : Unsaved_) unsaved.emplace(number, Routes_.at(number));
    return unsaved;
}

void TRouteBook::Saved(const std::map<int, TRoute>& written) {
    std::lock_guard lock(Lock_);
    for (const auto& [number, route] : written) {
        const auto it = Routes_.find(number);
        if (it != Routes_.end() && it->second == route) Unsaved_.erase(number);
    }
}

void TRouteBook::StopWriter() {
    {
        std::lock_guard lock(Lock_);
        Stopping_ = true;
        Wake_.notify_all();
    }
    if (Writer_.joinable()) Writer_.join();
}

void TRouteBook::WriterLoop() {
    std::unique_lock lock(Lock_);
    for (;;) {
        Wake_.wait(lock, [this] { return Stopping_ || !Unsaved_.empty(); });
        if (Stopping_) return;
        lock.unlock();
        Write_();
        lock.lock();
        Wake_.wait_for(lock, kWriteInterval, [this] { return Stopping_; });
    }
}
