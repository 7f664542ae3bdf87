// Hands the controller's window updates to the UI thread in the order they were
// made. Calls on the UI thread first apply whatever is still queued, then act
// directly; calls on another thread are queued and one PostToUi wakes the UI
// thread for the whole batch. A progress value that changes nothing is dropped,
// so a transfer queues no work per block, only per percent.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class IDialogView;

class CUiUpdates {
public:
    // `view` must outlive this object; construct it on the UI thread.
    explicit CUiUpdates(IDialogView& view);
    ~CUiUpdates();
    CUiUpdates(const CUiUpdates&) = delete;
    CUiUpdates& operator=(const CUiUpdates&) = delete;

    bool OnUiThread() const { return std::this_thread::get_id() == m_uiThread; }

    // From any thread. `added` is the log text that the pane does not show
    // yet (it may be empty); the pane gets it appended and scrolls to its end.
    void ShowLog(std::string_view added);
    // From any thread: the pane is emptied.
    void ClearLog();
    void SetProgress(int pos);
    void EnableControl(int id, bool enable);

    // From any thread: runs `fn` on the UI thread after the updates queued so
    // far, unless this object is gone by then.
    void Post(std::function<void()> fn);

    // UI thread: applies every queued update now.
    void Flush();

private:
    enum class Kind { Log, ClearLog, Progress, Enable };
    struct Update {
        Kind kind;
        int id;
        int value;  // Log: the length of its text, the next one in the queue's log text
    };
    void Apply(const Update& update, std::string_view logText);
    void Queue(const Update& update, std::string_view logText);

    // Owned by the posted wake-ups too, so that one that runs after this object
    // is gone finds it detached and does nothing.
    struct Anchor {
        std::mutex mutex;
        CUiUpdates* owner = nullptr;
    };

    IDialogView& m_view;
    std::thread::id m_uiThread;
    std::shared_ptr<Anchor> m_anchor;

    std::mutex m_mutex;  // guards everything below
    std::vector<Update> m_pending;
    std::vector<Update> m_applying;
    std::string m_pendingLog;   // the queued Log updates' texts, one after the other
    std::string m_applyingLog;
    bool m_wakePosted = false;
    int m_lastProgress = -1;    // the last value asked for, shown or queued
};
