#pragma once
// The start and end of the program and of its shared objects: the book of station sessions
// with the window's current one, the store, the settings.

#include <memory>
#include <string>

class TStation6Test;
class TRtu6;
class TIDataTest;
class TStationStore;
class TSessionBook;
class TStationSession;
struct TReplyRecords;
class TRtu6Status;
class TRtu6TimeTable;
class TRtu6ThemesCRC;
class TRtu6TimeStatusTable;
class TRtu6Parameters;

inline constexpr const char* kStoreUnusableMessage = "无法连接到数据库, 请检查后再试.";

// At program load: the paths (from the command line and the environment) and the
// single-instance guard. False when another run holds the guard: its message has been shown
// and the program must end.
bool InitApplication(int argc, const char* const* argv);
// At program end: releases the guard.
void DoneApplication();

// At the main window's deferred start: settings (loaded, normalised and saved back), the
// current station and session, the mode timing, the store. Raises kStoreUnusableMessage when
// the INI store cannot be used; a database named by the settings that cannot be used leaves
// the program without a store, StoreProblem saying why.
void InitSystem();
// At the main window's end: saves the settings and frees the shared objects.
void DoneSystem();

// Makes the stored station's session the current one and copies the stored values into its
// station, as selecting it in the station list does. False when there is no such station.
bool SelectStoredStation(int number);

// The shared objects; nullptr outside InitSystem..DoneSystem. The current station, session
// and controller session are the book's current entry.
TSessionBook* Sessions();
TStationSession* CurrentSession();
TStation6Test* CurrentStation();
TRtu6* CurrentRtu();
// The store of stations and saved schedules; LocalStore is it when it is the INI files of the
// data folder (nullptr otherwise).
TStationStore* ProgramStore();
TIDataTest* LocalStore();
// Why there is no store after InitSystem (the database's refusal, kPasswordInSettings); empty
// when there is one.
const std::string& StoreProblem();
// The store the next InitSystem takes instead of opening the INI files of the data folder
// (rtu-cli --store); the one after that opens them again.
void UseStationStore(std::unique_ptr<TStationStore> store);

// The records of the current session: what its last replies said. The reply parser (sender
// thread) fills them field by field; the window reads a record when the item's WM_DATA_ITEM
// arrives.
TReplyRecords& CurrentRecords();
TRtu6Status& CurrentStatus();
TRtu6TimeTable& CurrentTimeTable();
TRtu6ThemesCRC& CurrentPlanStatus();
TRtu6TimeStatusTable& CurrentWorkTable();
TRtu6Parameters& CurrentParameters();
// Puts every record of the current session back to its start-up state.
void ClearCurrentData();
