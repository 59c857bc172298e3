/*
 * Holds the dialogs in force as one atomic pointer; Dialogs() returns that object or, while the
 * pointer is null, a function-local silent instance, and the free Confirm forwards to whichever is
 * in force.
 */
#include "base/UserDialogs.h"

#include <atomic>

namespace {

TSilentDialogs& SilentDialogs() {
    static TSilentDialogs dialogs;
    return dialogs;
}

std::atomic<TUserDialogs*> DialogsInForce{nullptr};

}  // namespace

TUserDialogs& Dialogs() {
    // Acquire pairs with the release in SetDialogs, so a thread that sees the pointer also sees
    // the object it points to.
    TUserDialogs* dialogs = DialogsInForce.load(std::memory_order_acquire);
    return dialogs ? *dialogs : SilentDialogs();
}

void SetDialogs(TUserDialogs* dialogs) {
    DialogsInForce.store(dialogs, std::memory_order_release);
}

bool Confirm(const std::string& message, const std::string& firstButton,
             const std::string& secondButton, const std::string& title) {
    return Dialogs().Confirm(message, firstButton, secondButton, title);
}
