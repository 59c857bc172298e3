/*
 * Received and Sent count the frame atomically; Frame then hands it to the journal and, only when
 * there is an output stream, to Write, which stamps the line with the time and the owner's name.
 */
#include "sim/FrameLog.h"

#include "platform/Clock.h"
#include "protocol/Catalogue.h"
#include "sim/Journal.h"

namespace {

std::string Stamp() {
    return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", Now());
}

// The item name of a frame with a one-byte address.
std::string ItemOf(const TBytes& frame) {
    // Frames of 5 bytes or fewer have no item byte and get the unknown name.
    return frame.size() > 5 ? CatalogueName(ByteAt(frame, 5)) : kUnknownItemName;
}

}  // namespace

void TFrameLog::KeepJournal(TJournal* journal, std::string deviceId, bool timeStamp) {
    Journal_ = journal;
    DeviceId_ = std::move(deviceId);
    TimeStamp_ = timeStamp;
}

void TFrameLog::Received(const TBytes& frame) {
    FramesIn_.fetch_add(1, std::memory_order_relaxed);
    Frame("RX", frame, true);
}

void TFrameLog::Sent(const TBytes& frame) {
    FramesOut_.fetch_add(1, std::memory_order_relaxed);
    Frame("TX", frame, false);
}

void TFrameLog::Frame(const char* direction, const TBytes& frame, bool received) {
    if (Journal_ != nullptr)
        Journal_->Write(TJournal::EntryOf(frame, received, TimeStamp_, DeviceId_));
    if (Out_ != nullptr)
        Write(std::string(direction) + " " + ItemOf(frame) + " " + BytesToHexText(frame));
}

void TFrameLog::Note(const std::string& text) {
    if (Out_ != nullptr) Write("-- " + text);
}

void TFrameLog::Write(const std::string& text) {
    // The line is built before the lock is taken, so only the write and the flush are serialized,
    // and lines this log writes from several threads do not mix.
    const std::string line = Stamp() + " " + (Who_.empty() ? "" : Who_ + " ") + text + '\n';
    std::lock_guard<std::mutex> lock(Lock_);
    *Out_ << line;
    Out_->flush();
}
