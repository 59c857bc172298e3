/*
 * A TUserDialogs that records each call and answers from public fields. The constructor installs
 * it through SetDialogs and the destructor installs null, so the code under test reaches it for
 * the object's lifetime.
 */
#pragma once
// Dialogs that answer as told and remember what they were asked, in place for the lifetime
// of the object.

#include <string>
#include <vector>

#include "base/UserDialogs.h"

class RecordingDialogs : public TUserDialogs {
public:
    RecordingDialogs() { SetDialogs(this); }
    // Restores null, not whatever dialogs were installed before.
    ~RecordingDialogs() override { SetDialogs(nullptr); }

    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    bool Confirm(const std::string& message, const std::string&, const std::string&,
                 const std::string&) override {
        // Only the message is recorded; the other texts are ignored, and ConfirmAnswer (true
        // unless a test changes it) is returned.
        Questions.push_back(message);
        return ConfirmAnswer;
    }
    std::optional<std::string> InputBox(const std::string&, const std::string& prompt,
                                        const std::string&) override {
        Questions.push_back(prompt);
        // An InputAnswer left unset makes the call return no value.
        return InputAnswer;
    }
    std::optional<std::string> SaveFileName(const std::string& caption, const std::string&,
                                            const std::string&) override {
        Questions.push_back(caption);
        return SaveFileAnswer;
    }
    std::optional<std::string> OpenFileName(const std::string& caption,
                                            const std::string&) override {
        Questions.push_back(caption);
        return OpenFileAnswer;
    }
    // Shows and hides go into one list in call order, so a test can check that each show is
    // followed by a hide.
    void ShowWaitMessage(const std::string& text) override { Waits.push_back("show " + text); }
    void HideWaitMessage() override { Waits.push_back("hide"); }

    bool ConfirmAnswer = true;
    std::optional<std::string> InputAnswer;
    std::optional<std::string> SaveFileAnswer;
    std::optional<std::string> OpenFileAnswer;
    // Questions collects the message, prompt or caption of every asking call, in call order.
    std::vector<std::string> Messages, Questions, Waits;
};
