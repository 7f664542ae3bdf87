/*
 * Runs the station's window on the Win32 API, from creation to the end of its message loop. Run
 * registers the classes, makes the window, places it and pumps messages; WindowProc finds the
 * object behind the handle and Handle sends each message on, clicks going to the controller
 * through OnCommand. The controller answers through the view methods, which fill controls, keep
 * the latest content of each tile and switch between the open and the folded set-up. Work handed
 * to PostToUi goes into a queue that is run from a message of this window. m_runState decides
 * which controls can be used and how Layout places them, so it is set before either is refreshed.
 */
#include "platform/StationWindow_win.h"

// After <windows.h>, which they need.
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "text/WideText.h"
#include "platform/FileChoosers_win.h"
#include "platform/PortMemory.h"
#include "platform/StationMemory.h"
#include "res/station_ids.h"
#include "serial/SerialPort.h"
#include "words/WindowTexts.h"

namespace {

namespace ids = station_ids;

// Lies in the WM_APP range, which Windows leaves to applications, so no system message can be
// mistaken for it. The constructor gives it to m_queue, and Handle answers it with RunPosted.
constexpr UINT kRunPosted = WM_APP + 1;
constexpr UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED, Windows 8.1 and later
constexpr UINT_PTR kTileTimer = 1;    // 100 ms: the tiles that changed are drawn
constexpr UINT_PTR kClockTimer = 2;   // 1 s: the controller's clock

std::wstring Title() {
    return WideFromUtf8(Say(WindowText::Title));
}

// The DPI of the monitor that `window` is on, where the system tells it per
// window (Windows 10); the system's otherwise.
UINT DpiOf(HWND window) {
    using DpiForWindow = UINT(WINAPI*)(HWND);
    // Looked up at run time: a direct call would keep the program from loading where user32.dll
    // does not export it.
    if (FARPROC proc = GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")) {
        // Through void (*)(), the pointer type that stands for any function.
        const auto dpiFor = reinterpret_cast<DpiForWindow>(reinterpret_cast<void (*)()>(proc));
        // Zero means the call failed, and the system's DPI below is taken instead.
        if (const UINT dpi = dpiFor(window); dpi != 0) return dpi;
    }
    // The DC of a null window is the whole screen's. 96, the DPI of 100 % scaling, stands in if
    // even that gives nothing usable.
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// Cuts white space off both ends and leaves what is inside. " COM7 " has its first other character
// at 1 and its last at 4, so 4 - 1 + 1 = 4 characters are kept; text of nothing but white space
// gives an empty string.
std::string Trimmed(const std::string& text) {
    constexpr const char* kSpace = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

// Stores the wishes for the start; the window itself is made in Run. The queue knows its message
// number from here on but gets its window in WM_CREATE.
CStationWindow::CStationWindow(HINSTANCE instance, RunSetup setup, bool search, bool start, bool fullScreen)
    : m_instance(instance),
      m_setup(std::move(setup)),
      m_searchAtOnce(search),
      m_startAtOnce(start),
      m_fullScreenAtOnce(fullScreen),
      m_queue(kRunPosted) {}

// MakeFonts deletes the fonts it replaces, so just the last set is left to delete here.
CStationWindow::~CStationWindow() {
    for (HFONT font : {m_uiFont, m_totalsFont, m_noticeFont}) {
        if (font != nullptr) DeleteObject(font);
    }
}

// Returns 1 when a window class or the window cannot be made, and 0 once the message loop has
// ended. The window's thread stays in here for the whole life of the window.
int CStationWindow::Run(int show) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = m_instance;
    windowClass.hIcon = LoadIconW(m_instance, MAKEINTRESOURCEW(128));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A class brush given as a system colour has to be the colour's index plus one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = ids::kWindowClass;
    if (RegisterClassExW(&windowClass) == 0 || !RegisterTileClass(m_instance)) return 1;
    const std::wstring title = m_setup.standIns.Enabled()
                                   ? WideFromUtf8(Say(WindowText::SimulatedTitle, Say(WindowText::Title)))
                                   : Title();
    // Made hidden, sized for its DPI, then shown.
    if (CreateWindowExW(WS_EX_APPWINDOW, ids::kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                        m_instance, this) == nullptr) {
        return 1;
    }
    // With no usable remembered place the window is centred in the work area, which leaves out the
    // taskbar, and is never larger than it. With a work area of 1920 by 1040 at the origin and a
    // size of 1000 by 740, the left edge is (1920 - 1000) / 2 = 460 and the top (1040 - 740) / 2 =
    // 150.
    if (!PlaceAsRemembered(show)) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(m_window, MONITOR_DEFAULTTONEAREST), &monitor);
        const RECT& work = monitor.rcWork;
        const int width = std::min<int>(Px(1000), work.right - work.left);
        const int height = std::min<int>(Px(740), work.bottom - work.top);
        SetWindowPos(m_window, nullptr, work.left + (work.right - work.left - width) / 2,
                     work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER);
        ShowWindow(m_window, show);
    }
    // After the placing, because the toggle saves the present place as the one to go back to.
    if (m_fullScreenAtOnce) ToggleFullScreen();
    UpdateWindow(m_window);
    EnableControls();
    if (m_searchAtOnce) m_controller.FindBoxes();
    // Posted, not called, so the start runs from the message loop and takes the same way as a
    // click on the button.
    if (m_startAtOnce) PostMessageW(m_window, WM_COMMAND, MAKEWPARAM(ids::kStart, BN_CLICKED), 0);

    MSG msg;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // F11 wherever the focus is; Tab and Shift+Tab between the controls,
        // Alt and a label's letter to its control.
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_F11 && IsWindow(m_window) &&
            (msg.hwnd == m_window || IsChild(m_window, msg.hwnd))) {
            // Taken before IsDialogMessageW and not passed on, so the control with the focus does
            // not see the key.
            ToggleFullScreen();
            continue;
        }
        // A message that IsDialogMessageW has handled must not be translated or dispatched again.
        // The window is checked first because messages can still come after it is destroyed.
        if (IsWindow(m_window) && IsDialogMessageW(m_window, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

LRESULT CALLBACK CStationWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // CreateWindowExW has not returned yet, so m_window is set from here; WM_CREATE and the
    // methods it calls already need it. The object's pointer is the last argument that Run gave to
    // CreateWindowExW.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<CStationWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<CStationWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages, WM_GETMINMAXINFO among them, come before WM_NCCREATE, when no object is tied
    // to the window yet.
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT CStationWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            // Before MakeControls, which makes the fonts for this DPI.
            m_dpi = DpiOf(m_window);
            MakeControls();
            m_queue.Attach(m_window);
            DragAcceptFiles(m_window, TRUE);
            SetTimer(m_window, kTileTimer, 100, nullptr);
            SetTimer(m_window, kClockTimer, 1000, nullptr);
            return 0;
        case WM_SIZE:
            Layout();
            return 0;
        case WM_GETMINMAXINFO: {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize = {Px(720), Px(520)};
            return 0;
        }
        case kDpiChanged: {
            // The window moved to a monitor of another DPI: fonts and
            // places anew, and the size the system suggests.
            m_dpi = LOWORD(wParam);
            // The fonts come before the layout, which measures text and line heights with them.
            MakeFonts();
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(m_window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            // Needed besides the WM_SIZE that SetWindowPos may cause: if the suggested size equals
            // the present one, no WM_SIZE comes and the controls would keep their places for the
            // old fonts.
            Layout();
            return 0;
        }
        case WM_COMMAND:
            // The high word is the notification code. BN_CLICKED is 0, as is the code of the IDOK
            // that Enter gives, so both pass, while an edit field's change and focus notices are
            // dropped.
            if (HIWORD(wParam) == BN_CLICKED) OnCommand(LOWORD(wParam));
            return 0;
        case WM_CTLCOLORSTATIC:
            if (reinterpret_cast<HWND>(lParam) == Control(ids::kNoticeLine)) {
                const auto dc = reinterpret_cast<HDC>(wParam);
                SetTextColor(dc, RGB(0xB0, 0x00, 0x00));
                SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
                // The brush returned fills the label's background. It belongs to the system and
                // must not be deleted.
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
            }
            break;
        case WM_TIMER:
            if (wParam == kTileTimer) FlushTiles();
            if (wParam == kClockTimer) m_controller.Tick();
            return 0;
        case WM_DROPFILES:
            OnDroppedFile(reinterpret_cast<HDROP>(wParam));
            return 0;
        case kRunPosted:
            m_queue.RunPosted();
            return 0;
        // Returns 0 either way, which keeps DefWindowProcW from destroying the window by itself.
        // When RequestClose says no, the window can still be ended later through CloseWindow.
        case WM_CLOSE:
            // Otherwise the window closes once every box has ended and the cut
            // cartridges are reported, or stays when the operator keeps them writing.
            if (m_controller.RequestClose()) {
                // While the window still exists, since its placement is read from it.
                RememberPlace();
                DestroyWindow(m_window);
            }
            return 0;
        case WM_DESTROY:
            KillTimer(m_window, kTileTimer);
            KillTimer(m_window, kClockTimer);
            m_queue.Detach();
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

void CStationWindow::OnCommand(int id) {
    switch (id) {
        case ids::kStart:
            m_controller.Start();
            break;
        case ids::kStop:
            m_controller.RequestStop();
            break;
        case ids::kChooseImage:
            OnChooseImage();
            break;
        case ids::kFindBoxes:
            m_controller.FindBoxes();
            break;
        case ids::kAddPort:
            OnAddPort();
            break;
        case ids::kOtherReport:
            m_controller.ChooseOtherReport();
            break;
        case IDOK:
            // Enter, from the message loop's IsDialogMessage: in the port field it adds the port.
            if (GetFocus() == Control(ids::kNewPort)) OnAddPort();
            break;
        default:
            break;
    }
}

std::optional<RunSetup> CStationWindow::ReadSetup() {
    RunSetup setup;
    setup.image = ControlText(ids::kImage);
    setup.ports = m_ports.Checked();
    setup.verify = Checked(ids::kVerify);
    const std::string count = ControlText(ids::kCount);
    if (!count.empty()) {
        char* end = nullptr;
        setup.count = std::strtoull(count.c_str(), &end, 10);
        // strtoull stops at the first character that is no digit: "12" is read to its end, "12a"
        // stops at the "a" and is refused, as is "0". The field's digits-only style does not stop
        // pasted text.
        if (*end != '\0' || setup.count == 0) {
            ShowProblem(std::string(Say(WindowText::BadCount)));
            return std::nullopt;
        }
    }
    setup.report = ControlText(ids::kReport);
    setup.standIns = m_setup.standIns;
    return setup;
}

// No is the default button, so a hasty Enter does not agree. Timers and posted work go on while
// the box is open, so the state may have changed when this returns.
bool CStationWindow::AskYesNo(const std::string& question) {
    return MessageBoxW(m_window, WideFromUtf8(question).c_str(), Title().c_str(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) ==
           IDYES;
}

// Destroys the window directly; sending WM_CLOSE would ask the controller again.
void CStationWindow::CloseWindow() {
    RememberPlace();
    DestroyWindow(m_window);
}

void CStationWindow::ToggleFullScreen() {
    const LONG_PTR style = GetWindowLongPtrW(m_window, GWL_STYLE);
    if (m_fullScreen) {
        m_fullScreen = false;
        SetWindowLongPtrW(m_window, GWL_STYLE, style | WS_OVERLAPPEDWINDOW);
        SetWindowPlacement(m_window, &m_beforeFullScreen);
        // Windows works out the frame anew after a change of style only when told so by
        // SWP_FRAMECHANGED.
        SetWindowPos(m_window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        return;
    }
    // Must come before m_fullScreen is set, after which RememberPlace does nothing.
    RememberPlace();  // the window as it is, for the next start
    m_beforeFullScreen.length = sizeof m_beforeFullScreen;
    GetWindowPlacement(m_window, &m_beforeFullScreen);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(m_window, MONITOR_DEFAULTTONEAREST), &monitor);
    // The whole monitor, the taskbar's strip included, unlike the work area used in Run.
    const RECT& screen = monitor.rcMonitor;
    m_fullScreen = true;
    SetWindowLongPtrW(m_window, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
    SetWindowPos(m_window, HWND_TOP, screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

void CStationWindow::RememberPlace() {
    if (m_fullScreen) return;  // kept as it was before
    WINDOWPLACEMENT place{};
    place.length = sizeof place;
    if (GetWindowPlacement(m_window, &place)) {
        // Stored as the raw bytes of the structure; PlaceAsRemembered checks their number and the
        // length field before it uses them.
        RememberStationPlace(std::string(reinterpret_cast<const char*>(&place), sizeof place));
    }
}

// Returns false when there is no usable place, and Run then sizes and shows the window itself. The
// window stays hidden until the place has proved to be on a monitor.
bool CStationWindow::PlaceAsRemembered(int show) {
    const std::string bytes = LoadStationPlace();
    WINDOWPLACEMENT place{};
    if (bytes.size() != sizeof place) return false;
    bytes.copy(reinterpret_cast<char*>(&place), sizeof place);
    if (place.length != sizeof place) return false;
    // Opened maximised if it was, never minimised; as the shortcut says otherwise.
    const bool maximised = place.showCmd == SW_SHOWMAXIMIZED;
    // Sets the place without showing the window, so it does not flash up where it may not stay.
    place.showCmd = SW_HIDE;
    if (!SetWindowPlacement(m_window, &place)) return false;
    // A place on a monitor no longer there: the nearest one's.
    RECT at{};
    GetWindowRect(m_window, &at);
    if (MonitorFromRect(&at, MONITOR_DEFAULTTONULL) == nullptr) return false;
    ShowWindow(m_window, maximised ? SW_SHOWMAXIMIZED : show);
    return true;
}

void CStationWindow::OnChooseImage() {
    FileChooser chooser;
    chooser.initialName = ControlText(ids::kImage);
    chooser.filters = {{std::string(Say(WindowText::ImageFiles)), "*.bin"},
                       {std::string(Say(WindowText::AllFiles)), "*.*"}};
    if (const auto path = RunOpenChooser(m_window, chooser)) {
        SetWindowTextW(Control(ids::kImage), path->c_str());
    }
}

// Takes the first file when several are dropped, and none while a run goes. The first query gives
// the length without the closing null, hence the one more in the buffer; the second gives the
// number of characters copied, to which the text is cut.
void CStationWindow::OnDroppedFile(HDROP drop) {
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    if (m_runState == RunState::Ready && length > 0) {
        std::wstring path(length + 1, L'\0');
        path.resize(DragQueryFileW(drop, 0, path.data(), length + 1));
        SetWindowTextW(Control(ids::kImage), path.c_str());
    }
    // On every path, used or not: it frees the memory Windows holds for the drop.
    DragFinish(drop);
}

void CStationWindow::OnAddPort() {
    if (m_runState != RunState::Ready) return;
    std::string name = Trimmed(ControlText(ids::kNewPort));
    if (name.empty()) return;
    // A refused name stays in the field for the operator to correct; the field is emptied once the
    // port is in the list.
    if (!NormalisePortName(name)) {
        ShowProblem(Say(WindowText::NotAPort, name));
        return;
    }
    m_ports.Check({name});
    SetWindowTextW(Control(ids::kNewPort), L"");
}

// The function does not run here but when the window handles kRunPosted, on the thread that owns
// the controls.
void CStationWindow::PostToUi(std::function<void()> fn) {
    m_queue.Post(std::move(fn));
}

// Replaces all tiles. Index i means the same box in m_tiles, m_contents and m_dirty, so the three
// must keep one length; ShowTile and FlushTiles rely on it.
void CStationWindow::MakeTiles(const std::vector<std::string>& ports) {
    for (HWND tile : m_tiles) DestroyWindow(tile);
    m_tiles.clear();
    m_contents.assign(ports.size(), TileContent{});
    m_dirty.assign(ports.size(), true);
    for (size_t i = 0; i < ports.size(); ++i) {
        m_contents[i].port = ports[i];
        m_tiles.push_back(CreateTile(m_window, ids::kFirstTile + static_cast<int>(i), &m_tileFonts, m_instance));
    }
    // The new tiles get their places here, and the flush fills them without waiting for the timer.
    Layout();
    FlushTiles();
}

void CStationWindow::ShowTile(size_t box, const TileContent& content) {
    // An index without a tile is ignored, such as 4 when there are four boxes.
    if (box >= m_contents.size()) return;
    m_contents[box] = content;
    m_dirty[box] = true;  // drawn by the next tick of the tile timer
}

// However often a box reported since the last call, its tile is redrawn once, with the latest
// content.
void CStationWindow::FlushTiles() {
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        if (!m_dirty[i]) continue;
        m_dirty[i] = false;
        SetTileContent(m_tiles[i], m_contents[i]);
        // FALSE leaves out erasing the background first, which would show as flicker.
        InvalidateRect(m_tiles[i], nullptr, FALSE);
    }
}

void CStationWindow::ShowHeader(const std::string& image, const std::string& totals) {
    SetControlText(ids::kImageLine, image);
    SetControlText(ids::kTotalsLine, totals);
}

void CStationWindow::PlaySound(bool good) {
    // Read anew for each sound; the check box keeps its mark while it is folded away.
    if (Checked(ids::kSound)) MessageBeep(good ? MB_OK : MB_ICONHAND);
}

void CStationWindow::ShowRunState(RunState state) {
    // Set first, because EnableControls and the Layout it may lead to both read it.
    m_runState = state;
    EnableControls();
    if (state == RunState::Ready) FlushTiles();  // the last states, at once
}

void CStationWindow::ShowSearching(bool searching) {
    m_searching = searching;
    EnableControls();
}

void CStationWindow::CheckPorts(const std::vector<std::string>& ports) {
    m_ports.Check(ports);
}

void CStationWindow::RememberPorts(const std::vector<std::string>& ports) {
    RememberStationPorts(ports);
}

// Works everything out from m_runState and m_searching, so it can be called after any change of
// either.
void CStationWindow::EnableControls() {
    const bool ready = m_runState == RunState::Ready;
    for (const int id : {ids::kImage, ids::kChooseImage, ids::kPorts, ids::kNewPort, ids::kAddPort, ids::kVerify,
                         ids::kCount, ids::kReport, ids::kStart}) {
        HWND control = Control(id);
        if (!ready && GetFocus() == control) SetFocus(Control(ids::kStop));
        EnableWindow(control, ready ? TRUE : FALSE);
    }
    EnableWindow(Control(ids::kFindBoxes), ready && !m_searching ? TRUE : FALSE);
    // In a state that is neither Ready nor Running, Start and Stop are both grey.
    EnableWindow(Control(ids::kStop), m_runState == RunState::Running ? TRUE : FALSE);
    DragAcceptFiles(m_window, ready ? TRUE : FALSE);
    // While a run goes the set-up folds away: its line beside Stop says what it is.
    if (m_folded != !ready) {
        // Folding lays out and redraws the whole window, so it is done on a change and not, for
        // example, each time a search begins or ends.
        m_folded = !ready;
        FoldSetup(m_folded);
    }
}

// Waits for the operator, while the window's timers and posted work go on underneath.
void CStationWindow::ShowProblem(const std::string& text) {
    MessageBoxW(m_window, WideFromUtf8(text).c_str(), Title().c_str(), MB_OK | MB_ICONERROR);
}

void CStationWindow::ShowNotice(const std::string& text) {
    SetControlText(ids::kNoticeLine, text);
}

void CStationWindow::ShowReportHeld(bool held) {
    if (held == m_reportHeld) return;
    // Before Layout, which makes room for the button beside the notice by this flag.
    m_reportHeld = held;
    ShowWindow(Control(ids::kOtherReport), held ? SW_SHOW : SW_HIDE);
    Layout();
}

// Gives nothing when the operator chooses no file.
std::optional<std::string> CStationWindow::ChooseReportFile(const std::string& current) {
    FileChooser chooser;
    chooser.initialName = current;
    chooser.filters = {{std::string(Say(WindowText::ReportFiles)), "*.jsonl"},
                       {std::string(Say(WindowText::AllFiles)), "*.*"}};
    const auto path = RunAppendChooser(m_window, chooser, WideFromUtf8(Say(WindowText::ChooseReport)));
    if (!path) return std::nullopt;
    return Utf8FromWide(*path);
}

std::string CStationWindow::ControlText(int id) const {
    HWND control = Control(id);
    // One more than the length, for the closing null: "COM7" needs 5, GetWindowTextW then returns
    // 4, and the text is cut to that.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return Utf8FromWide(text);
}

void CStationWindow::SetControlText(int id, const std::string& text) {
    // Only a change: the lines come every second and would flicker.
    if (ControlText(id) != text) SetWindowTextW(Control(id), WideFromUtf8(text).c_str());
}

bool CStationWindow::Checked(int id) const {
    return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}
