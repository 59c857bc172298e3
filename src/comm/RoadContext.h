#pragma once
// What the window's road works with: the book of station sessions (the sender sends for the
// book's current session and decodes its replies into that session's records) and the store
// (stations looked up by terminal and route, answered marks). Start-up hands both over before
// the road starts and takes them back after it has stopped.

class TSessionBook;
class TStationStore;
class TRtu6;
class TStation6Test;

void UseRoadContext(TSessionBook* book, TStationStore* store);
// nullptr when none was handed over.
TSessionBook* RoadSessions();
TStationStore* RoadStore();
// Controller session 1 and the station of the book's current session; nullptr without a book.
TRtu6* RoadSession();
TStation6Test* RoadStation();
