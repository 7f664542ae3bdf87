// A station window for the controller's tests: records everything the
// controller shows it, answers its questions from a queue, and runs what is
// posted to it on the test's CUiLoop.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/UiLoop.h"
#include "station/StationWindowView.h"

class CRecordingWindowView : public IStationWindowView {
public:
    explicit CRecordingWindowView(CUiLoop& loop) : m_loop(loop) {}

    void PostToUi(std::function<void()> fn) override { m_loop.Post(std::move(fn)); }
    std::optional<RunSetup> ReadSetup() override { return setup; }
    void MakeTiles(const std::vector<std::string>& ports) override {
        tilePorts = ports;
        tiles.assign(ports.size(), TileContent{});
    }
    void ShowTile(size_t box, const TileContent& content) override {
        ASSERT_LT(box, tiles.size());
        tiles[box] = content;
    }
    void ShowHeader(const std::string& image, const std::string& totals) override {
        imageLine = image;
        totalsLine = totals;
    }
    void PlaySound(bool) override {}
    void ShowRunState(RunState state) override { states.push_back(state); }
    void ShowSearching(bool searching) override { searchings.push_back(searching); }
    void CheckPorts(const std::vector<std::string>& ports) override {
        for (const std::string& port : ports) setup.ports.push_back(port);
        checked.push_back(ports);
    }
    void RememberPorts(const std::vector<std::string>& ports) override { remembered.push_back(ports); }
    void ShowProblem(const std::string& text) override { problems.push_back(text); }
    void ShowNotice(const std::string& text) override { notices.push_back(text); }
    void ShowReportHeld(bool held) override { reportHeld = held; }
    std::optional<std::string> ChooseReportFile(const std::string& current) override {
        chooserStarts.push_back(current);
        return chosenReport;
    }
    bool AskYesNo(const std::string& question) override {
        questions.push_back(question);
        if (answers.empty()) {
            ADD_FAILURE() << "asked with no answer ready: " << question;
            return false;
        }
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void CloseWindow() override { ++closes; }

    // Whether tile `box` shows words starting with `start`.
    bool TileShows(size_t box, const std::string& start) const {
        return box < tiles.size() && tiles[box].words.starts_with(start);
    }

    RunSetup setup;              // what ReadSetup gives; CheckPorts adds to its ports
    std::deque<bool> answers;    // the next questions' answers, Yes true
    std::vector<std::string> questions;
    std::vector<std::vector<std::string>> remembered;
    std::vector<std::vector<std::string>> checked;
    std::vector<RunState> states;
    std::vector<bool> searchings;
    std::vector<std::string> problems;
    std::vector<std::string> notices;
    bool reportHeld = false;                  // the choice of another report file is offered
    std::optional<std::string> chosenReport;  // what the report chooser gives
    std::vector<std::string> chooserStarts;   // where each report chooser started
    std::vector<std::string> tilePorts;
    std::vector<TileContent> tiles;
    std::string imageLine;
    std::string totalsLine;
    int closes = 0;

private:
    CUiLoop& m_loop;
};
