// A controller wired to a simulated box, with a window stand-in and a
// temporary folder for real files. The box's line is the build's own choice
// (a real pseudo-terminal where there are any, else the in-process line);
// CARTLOADER_TEST_LINK=pty or =in-process picks one.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/LoaderDlg.h"
#include "sim/CartBox.h"
#include "support/FakeView.h"

// Reaches the loader's private state where a test has to set it up.
class CLoaderTestAccess {
public:
    static void SetMode(CLoader& loader, TransferMode mode) { loader.m_state.mode.store(mode); }
    static void SetCard(CLoader& loader, int type, uint32_t size) {
        loader.m_state.cardType = type;
        loader.m_state.cardSize = size;
    }
    static const uint8_t* TxBuf(const CLoader& loader) { return loader.m_link.m_txBuf.data(); }
    static void RefuseNextWorker(CLoader& loader) { loader.m_refuseNextWorker = true; }
};

// The same through the dialog that presents the loader.
class CLoaderDlgTestAccess {
public:
    static void SetMode(CLoaderDlg& dlg, TransferMode mode) { CLoaderTestAccess::SetMode(dlg.m_loader, mode); }
    static void SetCard(CLoaderDlg& dlg, int type, uint32_t size) {
        CLoaderTestAccess::SetCard(dlg.m_loader, type, size);
    }
    static const uint8_t* TxBuf(const CLoaderDlg& dlg) { return CLoaderTestAccess::TxBuf(dlg.m_loader); }
    static void RefuseNextWorker(CLoaderDlg& dlg) { CLoaderTestAccess::RefuseNextWorker(dlg.m_loader); }
};

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path Path(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// The line that CARTLOADER_TEST_LINK asks for (unset: the build's own
// choice); none when it names no line.
std::optional<sim::Link> TestLink();
inline sim::Options WithTestLink(sim::Options options) {
    // A stopped clock is the in-process line's own.
    if (!options.stoppedClock) options.link = TestLink().value_or(sim::Link::Default);
    return options;
}
// `options` with the box on the in-process line, whatever CARTLOADER_TEST_LINK
// says, and the loader's clock stopped (sim::Options::stoppedClock): the
// loader waits for a reply the box holds back until the test cancels.
inline sim::Options OnStoppedClock(sim::Options options) {
    options.link = sim::Link::InProcess;
    options.stoppedClock = true;
    return options;
}
// Runs `cancel` (an exit during a transfer on a stopped clock, where only the
// cancel can end the worker's wait) and tells whether it came back within
// `limit`. When it has not, the box hangs up, which ends the read the loader
// is stuck in, so that the test goes on and shows the fault.
bool ReturnsWithin(sim::CCartBox& box, std::chrono::milliseconds limit,
                   const std::function<void()>& cancel);

// Bytes that differ from block to block, so that a misplaced block shows.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed = 7);
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::filesystem::path& path);
std::string Hex(const std::vector<uint8_t>& bytes, size_t max = 4);
std::vector<std::string> FrameHeads(const std::vector<sim::Frame>& frames);
// The heads of every frame the box has received, once the loader is done
// writing (no transfer runs, its worker is gone): waits for the `expected`
// number of frames to arrive, then until the box has taken in everything its
// line holds, so that a frame beyond them shows too.
std::vector<std::string> AllFrameHeads(const sim::CCartBox& box, size_t expected);

// A fresh controller on a fresh box with COM1 open, for tables of cases that
// each need their own.
struct Rig {
    explicit Rig(sim::Options options);
    bool Ready() const { return ready; }
    // Answers the next chooser with `path`.
    void Answer(const std::filesystem::path& path) { view.chooserAnswers.push_back(path.string()); }
    bool RunToIdle(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    FakeView view;
    sim::CCartBox box;
    std::unique_ptr<CLoaderDlg> loader;
    bool ready = false;
};

class LoaderTest : public ::testing::Test {
protected:
    // Starts the box and a controller whose COM1 is the box's line.
    void StartBox(sim::Options options = {});
    // Opens COM1 as a port selection does (no connect probe).
    void OpenPort();
    // Writes `bytes` to a temporary image and chooses it with "打开文件".
    std::filesystem::path ChooseImage(const std::vector<uint8_t>& bytes,
                                      const std::string& name = "image.bin");
    // Runs the UI loop until no transfer runs and no worker is left.
    bool RunToIdle(std::chrono::milliseconds timeout = std::chrono::seconds(120));
    // The frames the box has received.
    std::vector<sim::Frame> Frames() const { return box->Frames(); }

    TempDir tmp;
    FakeView view;
    std::unique_ptr<sim::CCartBox> box;
    std::unique_ptr<CLoaderDlg> dlg;
};
