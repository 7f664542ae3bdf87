// One port's run: a loader of its own, driven through the steps of a command,
// its lines printed after the port's prefix and its progress on the progress
// line. Every call is made on the UI thread (the thread that runs the shared
// CUiLoop), where the loader's events arrive too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/Console.h"
#include "core/Loader.h"
#include "core/LoaderEventQueue.h"
#include "core/UiLoop.h"
#include "core/WriteRun.h"

class CPortSession : private ILoaderEvents {
public:
    // `port` is COM1, COM2 or a device path; `prefix` starts each of its lines.
    CPortSession(CUiLoop& loop, CConsole& console, std::string port, std::string prefix);
    ~CPortSession() override;
    CPortSession(const CPortSession&) = delete;
    CPortSession& operator=(const CPortSession&) = delete;

    // Opens the port. False after one error line on standard error.
    bool Open();

    // The connect probe and the identification of the cartridge; waits for both.
    void Probe();
    // Opens `image` and writes it; with `verify`, the cartridge is read back
    // after a successful download and compared with the image.
    void StartDownload(const std::string& image, bool verify);
    // Reads the cartridge into `path`.
    void StartUpload(const std::string& path);
    // Stops a running transfer as "退出" does in the window.
    void Cancel();

    const std::string& Port() const { return m_port; }
    bool Done() const { return m_step == Step::Done; }
    bool Succeeded() const { return m_succeeded; }
    // Why the session failed, in the operator's language.
    const std::string& Failure() const { return m_failure; }

private:
    enum class Step { Idle, Write, Upload, Done };

    // ILoaderEvents, on the UI thread.
    void Line(const LogLine& line) override;
    void ShowLines() override;
    void Progress(TransferMode phase, int percent) override;
    void Commands(bool) override {}
    void TransferEnded(const TransferOutcome& outcome) override;

    // The progress line for `label`, and one line on standard error when the
    // adapter's latency timer (still above 2 ms once the port is open) slows
    // every block.
    void ShowProgress(std::string_view label);
    void WarnOfSlowAdapter();
    void Finish(bool succeeded, std::string failure);

    CConsole& m_console;
    std::string m_port;
    std::string m_prefix;
    int m_slot;
    std::vector<std::string> m_unshown;  // lines logged, not shown yet
    CLoaderEventQueue m_events;
    CLoader m_loader;  // after the queue, which it uses until it is gone
    std::optional<CWriteRun> m_write;  // a download's run

    Step m_step = Step::Idle;
    bool m_succeeded = false;
    std::string m_failure;
};
