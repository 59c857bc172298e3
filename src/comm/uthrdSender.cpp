#include "comm/uthrdSender.h"

#include <charconv>
#include <chrono>
#include <exception>

#include "base/Logs.h"
#include "comm/RoadContext.h"
#include "comm/CommSlots.h"
#include "comm/CommView.h"
#include "comm/Exchange.h"
#include "comm/FrameClaim.h"
#include "comm/FrameTrace.h"
#include "comm/ModeTiming.h"
#include "comm/ReplyRouter.h"
#include "comm/TerminalRequests.h"
#include "comm/WindowMessages.h"
#include "platform/CheckError.h"
#include "platform/MainThread.h"
#include "platform/ThreadName.h"
#include "protocol/Catalogue.h"
#include "schedules/NightAxis.h"
#include "schedules/SunTimes.h"
#include "session/Rtu6Class.h"
#include "stations/DataIntf.h"
#include "stations/Station6Class.h"
#include "stations/udiTest.h"

namespace {

constexpr auto kPause = std::chrono::milliseconds(10);
constexpr std::int64_t kSendInterval = 1000;  // ms between two send attempts
constexpr std::int64_t kWriteTimeout = 3000;  // ms for a command to be written
// The session builds GPRS frame texts as "address:port:device id:frame".
constexpr char kRouteSeparator = ':';

std::unique_ptr<TthrdSender> gSender;

void Pause() {
    std::this_thread::sleep_for(kPause);
}

// A decimal number, 0 when the text is not one.
int IntOrZero(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end ? value : 0;
}

TRtu6& Session() {
    TRtu6* rtu = RoadSession();
    if (rtu == nullptr) RaiseError();
    return *rtu;
}

TStation6Test& Station() {
    TStation6Test* station = RoadStation();
    if (station == nullptr) RaiseError();
    return *station;
}

TStationStore& Store() {
    TStationStore* store = RoadStore();
    if (store == nullptr) RaiseError(kNoStoreMessage);
    return *store;
}

std::string TaskKey(const TBytes& frameText) {
    return BytesToHexText(frameText, false);
}

// The route of a GPRS frame text: address, port and terminal identifier.
TGprsRoute RouteOf(const TBytes& text) {
    return {GetField(text, 1, kRouteSeparator), IntOrZero(GetField(text, 2, kRouteSeparator)),
            GetField(text, 3, kRouteSeparator)};
}

// The bare frame of a GPRS frame text.
TBytes FrameOf(const TBytes& text) {
    return GetFieldsFrom(text, 4, kRouteSeparator);
}

// The item a command asks for, be it a bare frame or a GPRS frame text.
int ItemOfCommand(const TBytes& text) {
    const int item = TRtu6::ReplyItem(text);
    return item != Frame::kNotAFrame ? item : TRtu6::ReplyItem(FrameOf(text));
}

// Takes the oldest unit of a list; equal units at its front count once.
template <class TUnit>
bool TakeOldest(std::deque<TUnit>& units, TUnit& unit) {
    if (units.empty()) return false;
    while (units.size() >= 2 && units[0] == units[1]) units.pop_front();
    unit = std::move(units.front());
    units.pop_front();
    return true;
}

}  // namespace

TthrdSender::TthrdSender(const TSettings& settings) : Settings_(settings) {
    const TDateTime now = Now();
    LastLoopTime_ = now;
    LastSendAttempt_ = IncDay(now, -1);
    // The cable's writer tells when a command has left.
    SetWriteListener(1, this, [this](TDateTime at) { Exchange_.MarkWritten(at); });
}

TthrdSender::~TthrdSender() {
    Terminate();
    Join();
    ClearWriteListener(1, this);
    TerminalRequests().ReleaseAll(this);
}

void TthrdSender::AddTask(int item, const std::string& caption, bool waitReply, bool isWrite,
                          const TBytes& frameText) {
    std::string key = TaskKey(frameText);
    std::lock_guard guard(QueueLock_);
    if (!QueuedKeys_.insert(key).second) return;
    Queue_.push_back(TTestTask{item, caption, frameText, isWrite, waitReply});
    while (Queue_.size() > kMaxTasks) {
        QueuedKeys_.erase(TaskKey(Queue_.front().FrameText));
        Queue_.pop_front();
    }
}

void TthrdSender::UpdateSettings(const TSettings& settings) {
    std::lock_guard guard(SettingsLock_);
    Settings_ = settings;
}

void TthrdSender::Start() {
    Terminated_ = false;
    Running_ = true;
    try {
        Thread_ = std::thread(&TthrdSender::Execute, this);
        NameProgramThread(Thread_, "sender");
    } catch (...) {
        Running_ = false;
        throw;
    }
}

void TthrdSender::Join() {
    // The loop may be waiting for the main thread (a status line, a GPRS send): keep serving
    // it until the loop has ended.
    while (Running()) {
        ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (Thread_.joinable()) Thread_.join();
}

size_t TthrdSender::TaskCount() const {
    std::lock_guard guard(QueueLock_);
    return Queue_.size();
}

bool TthrdSender::TakeInput(TReceivedInput& input) {
    for (int number = 1; number <= kSlotCount; ++number) {
        TCommSlot& slot = CommSlot(number);
        const std::unique_lock lock = LockSlotList(slot.InputLock);
        if (!lock.owns_lock()) continue;
        TRoutedFrame routed;
        if (TakeOldest(slot.InputLines, input.Frame)) {
            input.Route.reset();
        } else if (TakeOldest(slot.RoutedInput, routed)) {
            input.Frame = std::move(routed.Frame);
            input.Route = std::move(routed.Route);
        } else {
            continue;
        }
        input.Slot = number;
        return true;
    }
    return false;
}

void TthrdSender::HandleInput(const TReceivedInput& input) {
    // A fleet lane's reply is the lane's business, not the window's.
    if (input.Route && OfferFrame({*input.Route, input.Frame})) return;
    TRtu6& rtu = Session();
    TStation6Test& station = Station();
    const bool remote = IsRemoteMode();
    if (remote && station.LinkKind() == kLinkSms) {
        Exchange_.EndWait();
        return;
    }
    const TRoutedFrame received{input.Route.value_or(TGprsRoute{}), input.Frame};
    const TBytes lastCommand = remote ? FrameOf(Exchange_.Command()) : Exchange_.Command();
    const TReplyRouter router([](const std::string& id, int& number, TStoredStation& stored) {
        return Store().FindStationByPhone(id, number, stored);
    });
    const TReplyOwner owner = router.Route(received, rtu, station, remote);
    switch (owner.Kind) {
        case TReplyOwner::TKind::Session:
            HandleOwnReply(lastCommand, received.Frame, owner.Item);
            break;
        case TReplyOwner::TKind::Station:
        case TReplyOwner::TKind::Stranger:
            HandleOtherReply(received.Route, received.Frame, owner);
            break;
        case TReplyOwner::TKind::Nobody:
            break;
    }
    if (remote) {
        Watch_.Arrived(received.Route, [&rtu, &received](const TBytes& command) {
            return rtu.ReplyMatches(command, received.Frame);
        });
        ReleaseTerminal(received.Route);
    }
    ReportStatus();
}

void TthrdSender::HandleOwnReply(const TBytes& lastCommand, const TBytes& frame, int item) {
    TRtu6& rtu = Session();
    const std::string name = rtu.RtuDisplayName();
    if (Exchange_.Awaiting() && !rtu.ReplyMatches(lastCommand, frame)) {
        SetStatusText("从" + name + "收到了" + "错误的数据.");
        return;
    }
    Exchange_.EndWait();
    bool parsed = false;
    try {
        parsed = rtu.ParseReply(frame);
    } catch (...) {
        return;  // a decoder that raises is a fault of its own; the reply is lost
    }
    using enum TTaskOutcome::TKind;
    const int number = Station().StationId();
    if (!parsed) {
        EndTask(Refused, number, item, "收到错误的回应.");
        return;
    }
    if (!rtu.IsReadReplyOf(frame)) {
        EndTask(Accepted, number, item,
                "写入" + name + "的" + TRtu6::ItemName(item) + "数据成功.", true);
    } else if (rtu.IsLastPacket(frame)) {
        PostMessage(WM_DATA_ITEM, item, 0);
        EndTask(Accepted, number, item,
                "从" + name + "收到了正确的" + TRtu6::ItemName(item) + "数据.");
    } else {
        SetStatusText("从" + name + "收到了部分数据.");
    }
    if (IsRemoteMode()) MarkStation(Station().StationId(), true);
}

void TthrdSender::HandleOtherReply(const TGprsRoute& route, const TBytes& frame,
                                   const TReplyOwner& owner) {
    const bool known = owner.Kind == TReplyOwner::TKind::Station;
    const std::string from =
        known ? "从控制点" + owner.Stored.Name
              : "从地址" + route.Address + "(" + std::to_string(route.Port) + ")";
    // A damaged frame that is not the awaited reply is only reported: it neither answers the
    // command nor tells that a station is on the air.
    if (!TRtu6::CheckCrc(frame)) {
        SetStatusText(from + "收到了错误的数据.");
        return;
    }
    const std::string itemName = TRtu6::ItemName(owner.Item);
    if (known) {
        SetStatusText(from + "收到了" + itemName + "数据.");
        MarkStation(owner.StationNumber, true);
    } else if (Session().ReplyKindOf(frame) == Frame::kWriteKind) {
        SetStatusText(from + "收到了写入" + itemName + "数据成功的回应.");
    } else {
        SetStatusText(from + "收到了" + itemName + "数据.");
    }
}

void TthrdSender::MarkStation(int number, bool answered) {
    Store().SetAnswered(number, answered);
    PostMessage(WM_STATION_MARK, number, answered ? 1 : 0);
}

void TthrdSender::CheckTimeouts() {
    Pause();
    if (CheckExchangeTimeout(Now())) ReportStatus();
    for (const TReplyWatch::TExpired& expired : Watch_.Expire(Now())) {
        ReleaseTerminal(expired.Route);
        EndTask(TTaskOutcome::TKind::NoReply, expired.Station, expired.Item,
                "未收到" + expired.Name + "的回应.");
        ReportStatus();
    }
}

bool TthrdSender::CheckExchangeTimeout(TDateTime now) {
    TExchange& exchange = Exchange_;
    if (!exchange.Awaiting()) return false;
    using enum TTaskOutcome::TKind;
    // The task ends for the station it was sent to, whichever station is selected now.
    const auto end = [this, &exchange](TTaskOutcome::TKind kind, const std::string& line) {
        exchange.EndWait();
        EndTask(kind, exchange.Station(), ItemOfCommand(exchange.Command()), line);
    };
    if (exchange.WriteDone()) {
        // The item is read with the one-byte-address rules on the text as stored: a GPRS
        // route in front makes it no frame, so GPRS commands keep the mode's time-out.
        const int item = TRtu6::ReplyItem(exchange.Command());
        if (!Expired(now, exchange.WrittenAt(), ReplyTimeoutFor(item))) return false;
        end(NoReply, "未收到回应.");
    } else {
        if (!Expired(now, exchange.SentAt(), kWriteTimeout)) return false;
        end(NotSent, "向" + exchange.StationName() + "发送命令失败.");
    }
    if (IsRemoteMode()) ReleaseTerminal(RouteOf(exchange.Command()));
    return true;
}

void TthrdSender::TrySend() {
    const TDateTime now = Now();
    LastSendAttempt_ = now;
    TCommSlot& slot = CommSlot(1);
    const TDateTime received = slot.LastReceived;
    const TDateTime written = slot.LastWritten;
    const bool clockBack = now < received || now < written;
    const int gap = SendGap;
    if (!clockBack &&
        (MilliSecondsFrom(now, received) < gap || MilliSecondsFrom(now, written) < gap))
        return;
    if (Exchange_.Awaiting()) return;
    TTestTask task;
    if (!PopTask(task)) return;
    if (!TakeTerminal(task, now)) return PutBack(std::move(task));
    if (task.IsWrite) task.FrameText = Session().RefreshTimeStamp(task.ItemId, task.FrameText);
    SetStatusText(task.Caption + "..");
    ReportStatus();
    SendTask(task.FrameText, task.WaitReply);
}

bool TthrdSender::PopTask(TTestTask& task) {
    task = TTestTask();
    const std::unique_lock lock = LockSlotList(QueueLock_);
    if (!lock.owns_lock() || Queue_.empty()) return false;
    task = std::move(Queue_.front());
    Queue_.pop_front();
    QueuedKeys_.erase(TaskKey(task.FrameText));
    return true;
}

void TthrdSender::PutBack(TTestTask task) {
    std::lock_guard guard(QueueLock_);
    // The same command queued again meanwhile stands in its place.
    if (!QueuedKeys_.insert(TaskKey(task.FrameText)).second) return;
    Queue_.push_front(std::move(task));
}

bool TthrdSender::TakeTerminal(const TTestTask& task, TDateTime now) {
    if (!IsRemoteMode() || Station().LinkKind() != kLinkGprs) return true;
    const TGprsRoute route = RouteOf(task.FrameText);
    // A station not registered is told so when it is sent.
    if (route.Address.empty() || route.Port <= 0) return true;
    const int item = ItemOfCommand(task.FrameText);
    return TerminalRequests().Take(route, this,
                                   IncMilliSecond(now, kWriteTimeout + ReplyTimeoutFor(item)));
}

void TthrdSender::ReleaseTerminal(const TGprsRoute& route) {
    const bool awaited =
        Exchange_.Awaiting() && TTerminalRequests::TerminalKey(RouteOf(Exchange_.Command())) ==
                                    TTerminalRequests::TerminalKey(route);
    if (!awaited && !Watch_.Waits(route)) TerminalRequests().Release(route, this);
}

void TthrdSender::SendTask(const TBytes& frameText, bool waitReply) {
    Exchange_.Begin(frameText, Station().StationId(), Session().RtuDisplayName(), waitReply,
                    Now());
    const int road = IsRemoteMode() ? Station().LinkKind() : kLinkRadio;
    switch (road) {
        case kLinkRadio:
            Exchange_.AwaitReply();
            // The command and what comes back on the cable are traced by the writer and the
            // reader, which know no station: they get its rule now.
            FrameTraceQueue().SetSerialTimeStamp(Session().HasTimeStamp());
            SerialRoad_.Send({}, frameText, Session().ProtocolKind);
            break;
        case kLinkGprs:
            SendByGprs(frameText, waitReply);
            break;
        default:
            // Short messages: slot 1 is closed in remote mode and such commands await no
            // reply, so nothing goes out and nothing is reported.
            break;
    }
}

void TthrdSender::SendByGprs(const TBytes& frameText, bool waitReply) {
    const TGprsRoute route = RouteOf(frameText);
    const std::string& address = route.Address;
    const int port = route.Port;
    const TBytes command = FrameOf(frameText);
    const int item = ItemOfCommand(frameText);
    const int station = Station().StationId();
    using enum TTaskOutcome::TKind;
    TRoad* road = GprsRoad_;
    if (address.empty() || port <= 0 || road == nullptr) {
        EndTask(NotSent, station, item, "发送GPRS数据失败(对应的RTU尚未注册成功).");
        ReportStatus();
        ReleaseTerminal(route);
        return;
    }
    const std::string result = road->Send(route, command, Session().ProtocolKind);
    if (result.empty()) {
        SetStatusText(result);
    } else {
        EndTask(NotSent, station, item, result);
    }
    ReportStatus();
    const TDateTime written = Now();
    CommSlot(1).LastWritten = written;
    Exchange_.MarkWritten(written);
    // A command the exchange awaits is timed out there; the others are watched for their answer.
    if (!waitReply && result.empty()) {
        Watch_.Sent(route, Station().Name(), command, written, ReplyTimeoutFor(item), station,
                    item);
    }
    // Taken before the send, the terminal is held until the answer or the reply's time-out;
    // a command that did not leave holds it no longer than the window's other waits there.
    if (!result.empty()) ReleaseTerminal(route);
    int number = 0;
    if (IsRemoteMode() && Store().FindStationByRoute(address, port, number))
        MarkStation(number, false);
}

void TthrdSender::ReportStatus() {
    const std::string text = StatusText();
    Synchronize([&text] { CommView().AddMessage(text); });
    if (!Ended_) return;
    const TTaskOutcome outcome = std::move(*Ended_);
    Ended_.reset();
    Synchronize([&outcome] { CommView().TaskEnded(outcome); });
}

void TthrdSender::EndTask(TTaskOutcome::TKind kind, int station, int item, const std::string& line,
                          bool isWrite) {
    SetStatusText(line);
    Ended_ = TTaskOutcome{kind, station, item, isWrite, line};
}

std::string TthrdSender::StatusText() const {
    std::lock_guard guard(StatusLock_);
    return StatusText_;
}

void TthrdSender::SetStatusText(const std::string& text) {
    std::lock_guard guard(StatusLock_);
    StatusText_ = text;
}

void TthrdSender::Execute() {
    while (!Terminated_) LoopPass();
    Running_ = false;
}

void TthrdSender::LoopPass() {
    try {
        Pause();
        if (Terminated_) return;
        TReceivedInput input;
        const bool taken = TakeInput(input);
        if (Terminated_) return;
        if (taken) {
            HandleInput(input);
        } else {
            CheckTimeouts();
        }
        Pause();
        if (Terminated_) return;
        const TDateTime now = Now();
        if (Expired(now, LastSendAttempt_, kSendInterval)) {
            TrySend();
            Pause();
        }
        if (Terminated_) return;
        RefreshSun(Now());
        if (Terminated_) return;
        GuardClock(Now());
    } catch (const std::exception& e) {
        Ended_.reset();
        Exchange_.EndWait();
        ShowError("Sender", e.what());
    } catch (...) {
        Ended_.reset();
        Exchange_.EndWait();
        ShowError("Sender", "");
    }
}

void TthrdSender::RefreshSun(TDateTime now) {
    const TDateTime date = ScheduleDate(now);
    if (date == TodaySunTimes().Date) return;
    TSettings settings;
    {
        std::lock_guard guard(SettingsLock_);
        settings = Settings_;
    }
    UpdateSunTimes(date, settings);
}

void TthrdSender::GuardClock(TDateTime now) {
    const TDateTime last = LastLoopTime_;
    if (now < last) {
        ShowError("System Timer error: " + DateTimeToText(last) + " ==> " + DateTimeToText(now),
                  "");
        const TDateTime dayBack = IncDay(now, -1);
        LastSendAttempt_ = dayBack;
        // Only the times taken before the clock went back: a command handed over in this very
        // pass keeps its times, else it would count as failed or late at once.
        const auto resetIfAhead = [now, dayBack](std::atomic<TDateTime>& time) {
            if (time.load() > now) time = dayBack;
        };
        for (int number = 1; number <= kSlotCount; ++number) {
            TCommSlot& slot = CommSlot(number);
            resetIfAhead(slot.LastReceived);
            resetIfAhead(slot.LastWritten);
        }
        Exchange_.PullBackTimes(now, dayBack);
    }
    LastLoopTime_ = now;
}

TthrdSender* Sender() {
    return gSender.get();
}

bool StartSender(TRoad* gprsRoad) {
    if (gSender) {
        if (gprsRoad != nullptr) gSender->UseGprsRoad(gprsRoad);
        return true;
    }
    try {
        auto sender = std::make_unique<TthrdSender>(Settings());
        sender->UseGprsRoad(gprsRoad);
        sender->Start();
        gSender = std::move(sender);
        SetTaskSink(gSender.get());
    } catch (...) {
        LogError("系统", "启动线程", "发送命令线程", "失败");
    }
    return gSender != nullptr;
}

void StopSender() {
    if (!gSender) return;
    gSender->Terminate();
    gSender->Join();
    SetTaskSink(nullptr);
    gSender.reset();
}
