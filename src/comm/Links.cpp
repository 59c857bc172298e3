/*
 * Starts the road of the current control mode and stops all of it. On the cable, slot 1 is opened
 * and the reader, writer and sender threads are started. Over GPRS, the UDP server and the sender
 * on the UDP road are started.
 */
#include "comm/Links.h"

#include "base/Settings.h"
#include "base/UserDialogs.h"
#include "comm/CommSlots.h"
#include "comm/ModeTiming.h"
#include "comm/ReaderThrd.h"
#include "comm/UdpServer.h"
#include "comm/WriterThrd.h"
#include "comm/uthrdSender.h"

bool StartSerialLink() {
    const TSettings& settings = Settings();
    if (settings.PortName.empty()) {
        Dialogs().ShowMessage("端口参数错误.");
        return false;
    }
    if (!OpenCommPort(1, settings.PortName, settings.BaudRate, settings.ByteSize, settings.StopBits,
                      settings.Parity)) {
        Dialogs().ShowMessage("不能打开端口: " + settings.PortName + ".");
        return false;
    }
    // The threads start in this order and the first failure ends the chain, so earlier ones can be
    // left running until StartLink's StopLinks stops them.
    if (!StartReader() || !StartWriter() || !StartSender()) {
        Dialogs().ShowMessage("不能建立读写线程.");
        return false;
    }
    return true;
}

bool StartUdpLink() {
    if (!StartUdpServer()) return false;
    if (!StartSender(&UdpRoad())) {
        Dialogs().ShowMessage("不能建立读写线程.");
        return false;
    }
    return true;
}

bool StartLink() {
    const bool started = IsRemoteMode() ? StartUdpLink() : StartSerialLink();
    // A partial start, such as an open port or a running thread, is undone here before the next
    // attempt.
    if (!started) StopLinks();
    return started;
}

void StopLinks() {
    TWaitMessage wait("正在关闭 .. .");
    StopReader();
    StopWriter();
    StopSender();
    // Every slot is closed, not just slot 1, whichever mode opened them.
    for (int slot = 1; slot <= kSlotCount; ++slot) CloseCommPort(slot);
    StopUdpServer();
}
