/*
 * Owns the program-wide objects behind file-local globals: the single-instance guard, the session
 * book, the store, and a store handed in for the next start. InitApplication and DoneApplication
 * bracket the guard, and InitSystem and DoneSystem bracket the book and the store. Outside that
 * span the accessors below return nullptr or a record set that stays empty. InitSystem clears the
 * global store and road context before it replaces the objects, so neither points at a freed one.
 */
#include "app/SystemInit.h"

#include <exception>
#include <memory>

#include "base/Logs.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "app/SingleInstance.h"
#include "base/UserDialogs.h"
#include "comm/CommSlots.h"
#include "comm/RoadContext.h"
#include "comm/ModeTiming.h"
#include "platform/CheckError.h"
#include "session/Rtu6Class.h"
#include "session/SessionBook.h"
#include "stations/Station6Class.h"
#include "stations/udiTest.h"

namespace {

TSingleInstanceGuard gGuard;
std::unique_ptr<TSessionBook> gBook;
std::unique_ptr<TStationStore> gStore;
std::unique_ptr<TStationStore> gHandedStore;

std::unique_ptr<TStationStore> OpenStore() {
    // A store from UseStationStore is used once: moving it out leaves gHandedStore empty, so the
    // following InitSystem opens the INI files again.
    if (gHandedStore) return std::move(gHandedStore);
    try {
        auto store = std::make_unique<TIDataTest>(ProgramFolder(), PlaceListFile());
        // A store that is not ready, or whose construction throws, gives nullptr, and InitSystem
        // then raises.
        if (store->IsReady()) return store;
    } catch (const std::exception& e) {
        ShowError("InitSystem", e.what());
    }
    return nullptr;
}

}  // namespace

bool InitApplication(int argc, const char* const* argv) {
    InitPaths(argc, argv);
    switch (gGuard.Acquire(ExecutableName())) {
        case TInstanceLock::Busy:
            Dialogs().ShowMessage(kAlreadyRunningMessage);
            return false;
        case TInstanceLock::Failed:
            // Without a lock file the guard cannot tell; running is better than refusing.
            ShowError("SingleInstance", gGuard.LockFile());
            return true;
        case TInstanceLock::Acquired:
            return true;
    }
    return true;
}

void DoneApplication() {
    gGuard.Release();
}

void InitSystem() {
    LoadSettings();
    SaveSettings();
    ResetCommSlots();
    // Both are cleared before gStore.reset() and the new book, so neither still points at the old
    // store or book while they are destroyed.
    SetGlobalStore(nullptr);
    UseRoadContext(nullptr, nullptr);
    gStore.reset();
    gBook = std::make_unique<TSessionBook>();
    UseDirectModeTiming();
    gStore = OpenStore();
    // Set before the check, so a missing store still leaves the new book as the road context, with
    // a null store.
    UseRoadContext(gBook.get(), gStore.get());
    RaiseIf(gStore == nullptr, kStoreUnusableMessage);
    SetGlobalStore(gStore.get());
}

void DoneSystem() {
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        ShowError("DoneSystem", e.what());
    }
    if (gStore) gStore->FlushReadings(10000);  // the readings still queued, at most 10 s
    // Unhooks in the reverse order of InitSystem, before the store and the book are freed.
    SetGlobalStore(nullptr);
    UseRoadContext(nullptr, nullptr);
    gStore.reset();
    gBook.reset();
}

bool SelectStoredStation(int number) {
    TStoredStation stored;
    // Fails without changing the selection when the book or store is missing or the number is not
    // stored.
    if (!gBook || !gStore || !gStore->ReadStation(number, stored)) return false;
    gBook->Select(number);
    TStation6Test& station = gBook->CurrentStation();
    station.SetStationId(number);
    station.SetName(stored.Name);
    station.SetLinkKind(stored.LinkKind);
    station.SetRtuAddress(1, stored.RtuAddress);
    station.SetPhoneNumber(stored.PhoneNumber);
    // A GPRS terminal is known by the number it registers with.
    station.SetDeviceId(stored.PhoneNumber);
    station.SetIpAddress(stored.IpAddress);
    station.SetIpPort(stored.IpPort);
    station.SetStreetLampMask(stored.LoopsMask);
    // The lamp mask starts empty for each selected station; only the loop mask comes from the
    // store.
    station.LampsMask().Clear();
    return true;
}

TSessionBook* Sessions() {
    return gBook.get();
}
TStationSession* CurrentSession() {
    return gBook ? &gBook->Current() : nullptr;
}
TStation6Test* CurrentStation() {
    return gBook ? &gBook->CurrentStation() : nullptr;
}
TRtu6* CurrentRtu() {
    return gBook ? gBook->Current().Rtu(1) : nullptr;
}
TIDataTest* LocalStore() {
    // Gives nullptr when there is no store or the store is of another class.
    return dynamic_cast<TIDataTest*>(gStore.get());
}

TStationStore* ProgramStore() {
    return gStore.get();
}

void UseStationStore(std::unique_ptr<TStationStore> store) {
    gHandedStore = std::move(store);
}

TReplyRecords& CurrentRecords() {
    // Outside InitSystem..DoneSystem the window has no session; its pages read records that
    // stay empty.
    static TReplyRecords none;
    return gBook ? gBook->Current().Records() : none;
}
TRtu6Status& CurrentStatus() {
    return CurrentRecords().Status;
}
TRtu6TimeTable& CurrentTimeTable() {
    return CurrentRecords().TimeTable;
}
TRtu6ThemesCRC& CurrentPlanStatus() {
    return CurrentRecords().PlanStatus;
}
TRtu6TimeStatusTable& CurrentWorkTable() {
    return CurrentRecords().WorkTable;
}
TRtu6Parameters& CurrentParameters() {
    return CurrentRecords().Parameters;
}
void ClearCurrentData() {
    CurrentRecords().Clear();
}
