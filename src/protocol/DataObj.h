#pragma once
// The common base of the protocol and data objects: tables, plans, status images, stations.

// Base of all persistent protocol and data objects.
class TIDataObj {
public:
    virtual ~TIDataObj() = default;
};
