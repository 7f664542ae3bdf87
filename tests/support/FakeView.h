// A window without a display: records what the controller asks of it and runs
// posted functions on the test's thread through a CUiLoop.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/DialogView.h"
#include "core/UiLoop.h"

class FakeView : public IDialogView {
public:
    void EnableControl(int id, bool enable) override {
        enabled[id] = enable;
        Record("enable " + std::to_string(id) + (enable ? " on" : " off"));
    }
    void ShowControl(int id, bool show) override {
        visible[id] = show;
        Record("show " + std::to_string(id) + (show ? " on" : " off"));
    }
    void CheckRadio(int id) override {
        checkedRadio = id;
        Record("radio " + std::to_string(id));
    }
    void SetControlText(int id, const std::string& text) override {
        captions[id] = text;
        Record("text " + std::to_string(id) + " " + text);
    }
    void SetWindowIcon() override {
        iconSet = true;
        Record("icon");
    }
    void SetLogText(const std::string& text) override {
        logText = text;
        Record("set log");
        RecordLines(text);
    }
    void AppendLogText(std::string_view text) override {
        logText.append(text);
        appends.emplace_back(text);
        RecordLines(text);
    }
    void ScrollLogToEnd() override { ++scrolls; }
    void SetProgressRange(int low, int high) override {
        progressRange = {low, high};
        Record("range " + std::to_string(low) + " " + std::to_string(high));
    }
    void SetProgressPos(int pos) override {
        progress.push_back(pos);
        Record("progress " + std::to_string(pos));
    }
    void ShowMessageBox(const std::string& text) override {
        boxes.push_back(text);
        Record("box " + text);
    }
    std::optional<std::string> ChooseOpenFile(const FileChooser& chooser) override {
        openChoosers.push_back(chooser);
        Record("open chooser");
        return NextAnswer();
    }
    std::optional<std::string> ChooseSaveFile(const FileChooser& chooser) override {
        saveChoosers.push_back(chooser);
        Record("save chooser");
        return NextAnswer();
    }
    void PostToUi(std::function<void()> fn) override { loop.Post(std::move(fn)); }
    void EndDialog(int result) override {
        endResult = result;
        Record("end " + std::to_string(result));
    }

    // The lines of the pane, without their CR LF.
    std::vector<std::string> Lines() const;
    std::string LastLine(size_t fromEnd = 0) const;
    bool CommandControlsEnabled(bool enabled) const;

    CUiLoop loop;
    std::map<int, bool> enabled;
    std::map<int, bool> visible;
    int checkedRadio = 0;
    std::map<int, std::string> captions;
    bool iconSet = false;
    std::string logText;
    std::vector<std::string> appends;  // every text appended to the pane, in order
    int scrolls = 0;
    std::pair<int, int> progressRange{0, 0};
    std::vector<int> progress;
    std::vector<std::string> boxes;
    std::vector<FileChooser> openChoosers;
    std::vector<FileChooser> saveChoosers;
    std::deque<std::optional<std::string>> chooserAnswers;  // nullopt: the operator cancels
    std::optional<int> endResult;
    // Every call but the scrolls and the posts, in the order made: "enable
    // 1001 on", "progress 33", "log <one line of the pane>", "box <text>", ...
    std::vector<std::string> calls;

private:
    void Record(std::string call) { calls.push_back(std::move(call)); }
    // Each line of `text` as a call of its own, without its CR LF.
    void RecordLines(std::string_view text);

    std::optional<std::string> NextAnswer() {
        if (chooserAnswers.empty()) return std::nullopt;
        auto answer = chooserAnswers.front();
        chooserAnswers.pop_front();
        return answer;
    }
};
