#pragma once
// The text a refused action shows the user: the message of the TCheckError it throws.

#include <functional>
#include <string>

#include "platform/CheckError.h"

inline std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const TCheckError& e) {
        return e.what();
    }
    return "(no TCheckError)";
}
