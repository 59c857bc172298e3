#pragma once
// The window's ear on the team's database: the change listener's socket is watched on the
// main thread, what it brings is handed to the window, and a lost connection is tried again
// every second until the server is back.

#include <QObject>
#include <functional>

#include "pgstore/PgChangeListener.h"

class QTimer;

// Posted when a thread other than the main one found changes waiting for the window.
inline constexpr int WM_STORE_CHANGES = 0x4D8;

class TStoreWatch : public QObject {
    Q_OBJECT
public:
    using THandler = std::function<void(const TPgChangeFeed::TTaken&)>;
    // `feed` must outlive the watch.
    TStoreWatch(TPgChangeFeed& feed, THandler handler, QObject* parent = nullptr);
    ~TStoreWatch() override;

    // Takes what has arrived and hands it over; WM_STORE_CHANGES lands here.
    void Check();

private:
    void Watch();
    void StopWatch();
    void Retry();

    TPgChangeFeed& Feed_;
    THandler Handler_;
    int WatchId_ = 0;
    int WatchedFd_ = -1;
    QTimer* RetryTimer_;
};
