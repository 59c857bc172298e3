/*
 * Implements the session base shared by every generation. The constructor accepts only a station
 * or no data object. The link, phone, device and IP accessors read that station on each call,
 * giving 0 or empty without one. Reply waiting and display naming rest on the same station
 * pointer.
 */
#include "session/RtuBase.h"

#include <algorithm>

#include "platform/CheckError.h"
#include "protocol/Catalogue.h"
#include "stations/StationBase.h"

TRtu::TRtu(int address, TIDataObj* station, const std::string& text)
    : Address(address), PhoneText(text) {
    if (station != nullptr) {
        // A non-null object that is not a station raises an error, while a null one leaves Station
        // null.
        Station = dynamic_cast<TStation*>(station);
        if (Station == nullptr) RaiseError("Invalid Data: aStation.");
    }
}

int TRtu::LinkKind() const {
    return Station ? Station->LinkKind() : 0;
}
std::string TRtu::StationPhoneNumber() const {
    return Station ? Station->PhoneNumber() : "";
}
std::string TRtu::DeviceId() const {
    return Station ? Station->DeviceId() : "";
}
std::string TRtu::IpAddress() const {
    return Station ? Station->IpAddress() : "";
}
int TRtu::IpPort() const {
    return Station ? Station->IpPort() : 0;
}

bool TRtu::WaitsForReply() const {
    if (Station == nullptr) return false;
    return LinkKind() != kLinkSms && LinkKind() != kLinkGprs;
}

std::string TRtu::RtuDisplayName() const {
    if (Station == nullptr) return "";
    const bool two = Controllers == 2;
    if (Station->RtuAddress(1) == Address) return Station->Name() + (two ? " RTU 1 " : "");
    if (two && Station->RtuAddress(2) == Address) return Station->Name() + " RTU 2 ";
    return "";
}

std::string TRtu::ItemName(int /*item*/) {
    return kUnknownItemName;
}
