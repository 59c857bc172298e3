/*
 * Keeps the change feed's socket watched on the main thread and hands each batch taken from the
 * feed to the handler. When a take reports the connection lost, the watch is dropped and a
 * one-second timer calls Retry until the feed reconnects; watching then resumes, and anything
 * already waiting is taken at once.
 */
#include "ui/StoreWatch.h"

#include <QTimer>

#include "platform/MainThread.h"

namespace {

constexpr int kRetryMs = 1000;

}  // namespace

TStoreWatch::TStoreWatch(TPgChangeFeed& feed, THandler handler, QObject* parent)
    : QObject(parent), Feed_(feed), Handler_(std::move(handler)), RetryTimer_(new QTimer(this)) {
    RetryTimer_->setInterval(kRetryMs);
    connect(RetryTimer_, &QTimer::timeout, this, [this] { Retry(); });
    // The receive path reads the socket too (it keeps the stations' copy current); what it
    // finds for the window comes as a message.
    Feed_.WhenPending([] { PostMessage(WM_STORE_CHANGES, 0, 0); });
    Watch();
    if (WatchId_ == 0) RetryTimer_->start();
}

TStoreWatch::~TStoreWatch() {
    Feed_.WhenPending(nullptr);
    StopWatch();
}

void TStoreWatch::Watch() {
    const int fd = Feed_.Socket();
    // A reconnect may bring a new descriptor, which replaces the old watch.
    if (fd == WatchedFd_ && WatchId_ != 0) return;
    StopWatch();
    if (fd < 0) return;
    WatchedFd_ = fd;
    WatchId_ = MainThread().WatchReadable(fd, [this] { Check(); });
}

void TStoreWatch::StopWatch() {
    if (WatchId_ != 0) MainThread().StopWatching(WatchId_);
    WatchId_ = 0;
    WatchedFd_ = -1;
}

void TStoreWatch::Check() {
    const TPgChangeFeed::TTaken taken = Feed_.Take();
    if (taken.Lost) {
        StopWatch();
        RetryTimer_->start();
    }
    // Empty takes are not passed on, so the handler runs only when something happened.
    if (taken.Lost || taken.Reloaded || !taken.Changes.empty()) Handler_(taken);
}

void TStoreWatch::Retry() {
    if (!Feed_.Retry()) return;
    RetryTimer_->stop();
    Watch();
    Check();
}
