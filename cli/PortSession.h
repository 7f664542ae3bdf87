// One port's run: a controller with its own window stand-in, driven through
// the steps of a command. Every call is made on the UI thread (the thread
// that runs the shared CUiLoop).
#pragma once

#include <cstdint>
#include <string>

#include "app/LoaderDlg.h"
#include "app/UiLoop.h"
#include "cli/CliView.h"
#include "console/Console.h"

class CPortSession {
public:
    // `port` is COM1, COM2 or a device path; `prefix` starts each of its lines.
    CPortSession(CUiLoop& loop, CConsole& console, std::string port, std::string prefix);
    ~CPortSession();
    CPortSession(const CPortSession&) = delete;
    CPortSession& operator=(const CPortSession&) = delete;

    // Opens the port as the window's COM1 button does. False after one error
    // line on standard error.
    bool Open();

    // The connect probe and the identification of the cartridge; waits for both.
    void Probe();
    // "打开文件" with `image`, then "下载"; with `verify`, the cartridge is read
    // back after a successful download and compared with the image.
    void StartDownload(const std::string& image, bool verify);
    // "上传" into `path`.
    void StartUpload(const std::string& path);

    // Moves on when the running step has ended. True once the session is done.
    bool Advance();
    // Stops a running transfer as "退出" does in the window.
    void Cancel();

    const std::string& Port() const { return m_port; }
    bool Done() const { return m_step == Step::Done; }
    bool Succeeded() const { return m_succeeded; }
    // Why the session failed: its failure line.
    const std::string& Failure() const { return m_failure; }

private:
    enum class Step { Idle, Download, Verify, Upload, Done };

    void Begin(Step step, const char* label);
    // One line on standard error when the adapter's latency timer (still
    // above 2 ms once the port is open) slows every block.
    void WarnOfSlowAdapter();
    void EndStep();
    static std::string FailureText(const TransferOutcome& outcome);
    void Finish(bool succeeded, std::string failure);

    CConsole& m_console;
    std::string m_port;
    CCliView m_view;
    CLoaderDlg m_dlg;  // after the view, which it uses until it is gone

    Step m_step = Step::Idle;
    std::string m_image;
    bool m_verify = false;
    bool m_succeeded = false;
    std::string m_failure;
};
