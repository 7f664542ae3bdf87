/*
 * Works the station's window from the test's process on top of CProgramDriver, which starts the
 * program and does the waiting. Controls are found by id, then read or changed with messages.
 * Windows does not carry the list view's pointers across processes, so CRemoteMemory provides a
 * buffer inside the program for them. Text is read and set with sent messages that wait for an
 * answer, while clicks and keys are posted and return at once, so a test must wait for their
 * effect.
 */
#include "StationDriver.h"

#include <commctrl.h>

#include "res/station_ids.h"

namespace {

// Memory in another process, for the messages whose answer is written
// through a pointer.
class CRemoteMemory {
public:
    // `process` stays the caller's and must be open until the destructor has freed the block. At()
    // is null when the allocation failed, so check it before Write() or Read().
    CRemoteMemory(HANDLE process, size_t size)
        : m_process(process), m_at(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {}
    ~CRemoteMemory() {
        if (m_at != nullptr) VirtualFreeEx(m_process, m_at, 0, MEM_RELEASE);
    }
    CRemoteMemory(const CRemoteMemory&) = delete;
    CRemoteMemory& operator=(const CRemoteMemory&) = delete;

    char* At() const { return static_cast<char*>(m_at); }
    bool Write(size_t offset, const void* data, size_t size) const {
        return WriteProcessMemory(m_process, At() + offset, data, size, nullptr) != FALSE;
    }
    bool Read(size_t offset, void* data, size_t size) const {
        return ReadProcessMemory(m_process, At() + offset, data, size, nullptr) != FALSE;
    }

private:
    HANDLE m_process;
    void* m_at;
};

}  // namespace

namespace {

// The window in English unless the case picks its language.
std::wstring InALanguage(const std::wstring& arguments) {
    // "a b" becomes "a b --language en"; arguments that contain --language pass unchanged.
    return arguments.find(L"--language") == std::wstring::npos ? arguments + L" --language en" : arguments;
}

}  // namespace

CStationDriver::CStationDriver(const std::wstring& arguments)
    : m_program(L"cartloader-station.exe", InALanguage(arguments),
                [](HWND window) {
                    wchar_t cls[64] = {};
                    GetClassNameW(window, cls, 64);
                    return std::wstring(cls) == station_ids::kWindowClass;
                },
                120s),
      m_window(m_program.MainWindow()) {}

bool CStationDriver::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) const {
    return m_program.WaitFor(done, timeout);
}

int CStationDriver::WaitForExit(std::chrono::milliseconds timeout) const {
    return m_program.WaitForExit(timeout);
}

std::string CStationDriver::WindowText(HWND window) {
    return CProgramDriver::WindowText(window);
}

std::string CStationDriver::Text(int id) const {
    return WindowText(Control(id));
}

size_t CStationDriver::TileCount() const {
    // Tile ids run on from kFirstTile, so the first id without a control ends the count.
    size_t count = 0;
    while (Control(station_ids::kFirstTile + static_cast<int>(count)) != nullptr) ++count;
    return count;
}

std::vector<std::string> CStationDriver::Tile(size_t i) const {
    const std::string text = Text(station_ids::kFirstTile + static_cast<int>(i));
    std::vector<std::string> lines;
    // A text with one line break gives two lines. The result is never empty: an empty text gives
    // one empty line.
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

std::vector<CStationDriver::PortRow> CStationDriver::PortRows() const {
    HWND list = Control(station_ids::kPorts);
    std::vector<PortRow> rows;
    DWORD_PTR count = 0;
    SendMessageTimeoutW(list, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &count);
    constexpr size_t kChars = 256;
    // One block holds both parts: the LVITEMW at its start and, right behind it, room for 256
    // characters. pszText must be an address in the program, since its list view writes there.
    CRemoteMemory memory(m_program.Process(), sizeof(LVITEMW) + kChars * sizeof(wchar_t));
    if (memory.At() == nullptr) return rows;
    for (int i = 0; i < static_cast<int>(count); ++i) {
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = reinterpret_cast<LPWSTR>(memory.At() + sizeof(LVITEMW));
        item.cchTextMax = kChars;
        memory.Write(0, &item, sizeof item);
        SendMessageTimeoutW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(memory.At()),
                            SMTO_ABORTIFHUNG, kSendTimeoutMs, nullptr);
        wchar_t text[kChars] = {};
        memory.Read(sizeof(LVITEMW), text, sizeof text);
        text[kChars - 1] = L'\0';
        DWORD_PTR state = 0;
        // The state image's index sits in bits 12 to 15: 0x2000 >> 12 is 2.
        SendMessageTimeoutW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_STATEIMAGEMASK, SMTO_ABORTIFHUNG,
                            kSendTimeoutMs, &state);
        // State image 2 is the checked box, 1 the empty one.
        rows.push_back({Utf8(text), ((state & LVIS_STATEIMAGEMASK) >> 12) == 2});
    }
    return rows;
}

void CStationDriver::SetText(int id, const std::string& text) const {
    const std::wstring wide = Wide(text);
    SendMessageTimeoutW(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()), SMTO_ABORTIFHUNG,
                        kSendTimeoutMs, nullptr);
}

void CStationDriver::PressEnterIn(int id) const {
    // The click gives the control the focus; the program takes the messages in this order.
    HWND control = Control(id);
    const LPARAM at = MAKELPARAM(4, 4);
    PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(control, WM_LBUTTONUP, 0, at);
    // lParam as a real key press has it: repeat count 1 in the low bits, the scan code from bit
    // 16. The key-up adds bit 30 (was down) and bit 31 (being released).
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(VK_RETURN, MAPVK_VK_TO_VSC)) << 16;
    PostMessageW(control, WM_KEYDOWN, VK_RETURN, 1 | scan);
    PostMessageW(control, WM_KEYUP, VK_RETURN, 1 | scan | (1LL << 30) | (1LL << 31));
}

void CStationDriver::ClickIn(HWND window, int id) {
    // Posted: the click may open a modal box that this driver then answers.
    PostMessageW(GetDlgItem(window, id), BM_CLICK, 0, 0);
}

HWND CStationDriver::WaitForOwnedWindow(std::chrono::milliseconds timeout) const {
    // Only windows owned directly by the main window pass; the search itself already skips hidden
    // ones and those of other processes.
    return m_program.WaitForWindow(
        [this](HWND window) { return window != m_window && GetWindow(window, GW_OWNER) == m_window; }, timeout);
}

bool CStationDriver::SaveScreenshot(const std::wstring& path) const {
    return CProgramDriver::SaveScreenshot(m_window, path);
}
