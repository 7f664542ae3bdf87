#include "StationDriver.h"

#include <commctrl.h>

#include <filesystem>
#include <fstream>

#include "files/WideText.h"
#include "res/station_ids.h"

namespace {

constexpr DWORD kPollMs = 20;  // how often a wait looks at the window again
constexpr UINT kSendTimeoutMs = 30000;

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

struct FindWindowOf {
    DWORD pid;
    HWND owner;  // null: the station window itself
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
    auto& find = *reinterpret_cast<FindWindowOf*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != find.pid || !IsWindowVisible(window)) return TRUE;
    if (find.owner == nullptr) {
        wchar_t cls[64] = {};
        GetClassNameW(window, cls, 64);
        if (std::wstring(cls) != station_ids::kWindowClass) return TRUE;
    } else if (window == find.owner || GetWindow(window, GW_OWNER) != find.owner) {
        return TRUE;
    }
    find.found = window;
    return FALSE;
}

// Memory in another process, for the messages whose answer is written
// through a pointer.
class CRemoteMemory {
public:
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

std::wstring Wide(const std::string& utf8) {
    return WideFromUtf8(utf8);
}

std::string Utf8(const std::wstring& wide) {
    return Utf8FromWide(wide);
}

CStationDriver::CStationDriver(const std::wstring& arguments) {
    const std::wstring exe = ProgramFolder() + L"cartloader-station.exe";
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &m_process)) {
        return;
    }
    WaitFor([this] {
        FindWindowOf find{m_process.dwProcessId, nullptr, nullptr};
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&find));
        m_window = find.found;
        return m_window != nullptr;
    });
}

CStationDriver::~CStationDriver() {
    if (m_process.hProcess == nullptr) return;
    if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_process.hProcess, 99);
        WaitForSingleObject(m_process.hProcess, 30000);
    }
    CloseHandle(m_process.hThread);
    CloseHandle(m_process.hProcess);
}

bool CStationDriver::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Returns at once when the program has ended: then nothing changes any more.
        if (m_process.hProcess == nullptr || WaitForSingleObject(m_process.hProcess, kPollMs) != WAIT_TIMEOUT) {
            return done();
        }
    }
}

int CStationDriver::WaitForExit(std::chrono::milliseconds timeout) const {
    if (m_process.hProcess == nullptr ||
        WaitForSingleObject(m_process.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(m_process.hProcess, &code);
    return static_cast<int>(code);
}

std::string CStationDriver::WindowText(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &length)) {
        return {};
    }
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied);
    text.resize(copied);
    return Utf8(text);
}

std::string CStationDriver::Text(int id) const {
    return WindowText(Control(id));
}

size_t CStationDriver::TileCount() const {
    size_t count = 0;
    while (Control(station_ids::kFirstTile + static_cast<int>(count)) != nullptr) ++count;
    return count;
}

std::vector<std::string> CStationDriver::Tile(size_t i) const {
    const std::string text = Text(station_ids::kFirstTile + static_cast<int>(i));
    std::vector<std::string> lines;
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
    CRemoteMemory memory(m_process.hProcess, sizeof(LVITEMW) + kChars * sizeof(wchar_t));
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
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(VK_RETURN, MAPVK_VK_TO_VSC)) << 16;
    PostMessageW(control, WM_KEYDOWN, VK_RETURN, 1 | scan);
    PostMessageW(control, WM_KEYUP, VK_RETURN, 1 | scan | (1LL << 30) | (1LL << 31));
}

void CStationDriver::ClickIn(HWND window, int id) {
    // Posted: the click may open a modal box that this driver then answers.
    PostMessageW(GetDlgItem(window, id), BM_CLICK, 0, 0);
}

HWND CStationDriver::WaitForOwnedWindow(std::chrono::milliseconds timeout) const {
    HWND found = nullptr;
    WaitFor(
        [&] {
            FindWindowOf find{m_process.dwProcessId, m_window, nullptr};
            EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&find));
            found = find.found;
            return found != nullptr;
        },
        timeout);
    return found;
}

bool CStationDriver::SaveScreenshot(const std::wstring& path) const {
    RECT rect{};
    GetWindowRect(m_window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up rows, as a BMP file has them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const bool copied = bitmap != nullptr && SelectObject(memory, bitmap) != nullptr &&
                        BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    GdiFlush();
    bool saved = false;
    if (copied) {
        const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3U;
        const DWORD imageSize = stride * static_cast<DWORD>(height);
        BITMAPFILEHEADER file{};
        file.bfType = 0x4D42;  // "BM"
        file.bfOffBits = sizeof file + sizeof info.bmiHeader;
        file.bfSize = file.bfOffBits + imageSize;
        std::ofstream out(std::filesystem::path(path), std::ios::binary);
        out.write(reinterpret_cast<const char*>(&file), sizeof file);
        out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
        out.write(static_cast<const char*>(bits), imageSize);
        saved = out.good();
    }
    DeleteDC(memory);
    if (bitmap != nullptr) DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    return saved;
}
