// A stand-in for ZarbPatch's main window in the core's tests: it records
// every message box, event pass, progress change and showing of the
// missing-file window in order, answers boxes from a queue (else with their
// first button), and installs itself for the life of the object.
#pragma once

#include "shared_state.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zarbpatch::test_support {

class RecordingWindow : public WindowServices {
public:
    struct Box {
        std::string text;
        MessageBoxButtons buttons;
        std::string title;
    };

    RecordingWindow() { InstallWindowServices(this); }
    ~RecordingWindow() override { InstallWindowServices(nullptr); }
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    MessageBoxAnswer MessageBox(const std::string& text, MessageBoxButtons buttons, const std::string& title) override {
        boxes.push_back({text, buttons, title});
        events.push_back("box: " + text);
        if (!answers.empty()) {
            const MessageBoxAnswer a = answers.front();
            answers.pop_front();
            return a;
        }
        return buttons == MessageBoxButtons::YesNo ? MessageBoxAnswer::Yes : MessageBoxAnswer::Ok;
    }
    void DoEvents() override {
        ++eventPasses;
        if (onEvents) onEvents();
    }
    void SetStatusText(const std::string& caption) override {
        status = caption;
        events.push_back("status: " + caption);
    }
    void SetProgressText(const std::string& caption) override {
        progressText = caption;
        events.push_back("progress: " + caption);
    }
    void SetProgressWidth(double twips) override {
        progressWidth = twips;
        events.push_back("width: " + std::to_string(twips));
    }
    void SetPatchButtonVisible(bool visible) override {
        patchButtonVisible = visible;
        events.push_back(std::string("btnPatch: ") + (visible ? "shown" : "hidden"));
    }
    void SetCloseButtonVisible(bool visible) override {
        closeButtonVisible = visible;
        events.push_back(std::string("btnClose: ") + (visible ? "shown" : "hidden"));
    }
    void ShowMissingFile(const std::string& fileName) override {
        missingFile = fileName;
        ++missingFileShows;
        events.push_back("missing file: " + fileName);
    }
    void HideMissingFile() override {
        missingFile.reset();
        events.push_back("missing file hidden");
    }
    // What the missing-file window's Abort button does.
    void PressAbort() {
        frmMain().abortOperation = true;
        missingFile.reset();
        events.push_back("abort pressed");
    }

    std::vector<Box> boxes;
    std::deque<MessageBoxAnswer> answers;  // given to the next boxes, in order
    std::vector<std::string> events;       // everything but the event passes, in order
    int eventPasses = 0;
    std::function<void()> onEvents;  // runs at each event pass (a test's "user")
    std::string status;
    std::string progressText;
    double progressWidth = 0;
    bool patchButtonVisible = true;
    bool closeButtonVisible = false;
    std::optional<std::string> missingFile;  // the name in the missing-file window while it shows
    int missingFileShows = 0;                // ShowMissingFile calls
};

}  // namespace zarbpatch::test_support
