/*
 * Declares the Qt side of TUserDialogs. Each override is a modal dialog or goes to the wait form,
 * and the object owns both wait forms for its whole life.
 */
#pragma once
// The program's message boxes, questions, input box and wait message as Qt dialogs. Created
// on the main thread, in force (SetDialogs) for its lifetime.

#include <memory>

#include "base/UserDialogs.h"

class TfrmWaitMessage;
class TfrmWaitForProgress;

class TQtUserDialogs : public TUserDialogs {
public:
    TQtUserDialogs();
    ~TQtUserDialogs() override;

    void ShowMessage(const std::string& text) override;
    bool Confirm(const std::string& message, const std::string& firstButton,
                 const std::string& secondButton, const std::string& title) override;
    std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& initial) override;
    std::optional<std::string> SaveFileName(const std::string& caption,
                                            const std::string& suggested,
                                            const std::string& filter) override;
    std::optional<std::string> OpenFileName(const std::string& caption,
                                            const std::string& filter) override;
    void ShowWaitMessage(const std::string& text) override;
    void HideWaitMessage() override;

    // The progress form is outside the TUserDialogs interface, so callers that need it use this
    // accessor. The reference stays valid while this object lives.
    TfrmWaitForProgress& ProgressForm() { return *Progress_; }

private:
    std::unique_ptr<TfrmWaitMessage> Wait_;
    std::unique_ptr<TfrmWaitForProgress> Progress_;
};
