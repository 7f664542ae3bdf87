// The station window's controls, their fonts at the window's DPI, and where
// they go: the set-up in four rows at the top (folded away while a run goes,
// leaving its line beside Start and Stop), the image, totals and notice
// lines under it, and the tiles filling the rest in the grid that fits
// (station/TileGrid.h).
#include "platform/StationWindow_win.h"

// After <windows.h>, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <string>

#include "text/WideText.h"
#include "protocol/PortDiscovery.h"
#include "res/station_ids.h"
#include "station/TileGrid.h"
#include "words/WindowTexts.h"

namespace {

namespace ids = station_ids;

struct ControlSpec {
    int id;
    const wchar_t* cls;
    std::optional<WindowText> text;  // none: the text below
    const wchar_t* fixed;
    DWORD style;
    DWORD exStyle;
    bool setUp;                      // folded away while a run goes
};

// Labels have no number of their own; they follow the control they name.
constexpr int kLabelImage = 3901;
constexpr int kLabelCount = 3902;
constexpr int kLabelReport = 3903;
constexpr int kLabelPorts = 3904;
// The port field's label, never shown: what a screen reader calls the field.
constexpr int kLabelNewPort = 3905;

const ControlSpec kControls[] = {
    // Template order is tab order; a label comes before the control it names,
    // which a screen reader calls by it and its letter (Alt) focuses.
    {kLabelImage, WC_STATICW, WindowText::Image, nullptr, SS_LEFT | SS_CENTERIMAGE, 0, true},
    {ids::kImage, WC_EDITW, {}, L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, true},
    {ids::kChooseImage, WC_BUTTONW, {}, L"…", BS_PUSHBUTTON | WS_TABSTOP, 0, true},
    {kLabelPorts, WC_STATICW, WindowText::Ports, nullptr, SS_LEFT, 0, true},
    {ids::kPorts, WC_LISTVIEWW, {}, L"",
     LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP | WS_VSCROLL,
     WS_EX_CLIENTEDGE, true},
    {ids::kFindBoxes, WC_BUTTONW, WindowText::FindBoxes, nullptr, BS_PUSHBUTTON | WS_TABSTOP, 0, true},
    {kLabelNewPort, WC_STATICW, WindowText::NewPort, nullptr, SS_LEFT, 0, true},
    {ids::kNewPort, WC_EDITW, {}, L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, true},
    {ids::kAddPort, WC_BUTTONW, WindowText::AddPort, nullptr, BS_PUSHBUTTON | WS_TABSTOP, 0, true},
    {ids::kVerify, WC_BUTTONW, WindowText::Verify, nullptr, BS_AUTOCHECKBOX | WS_TABSTOP, 0, true},
    {kLabelCount, WC_STATICW, WindowText::Count, nullptr, SS_RIGHT | SS_CENTERIMAGE, 0, true},
    {ids::kCount, WC_EDITW, {}, L"", ES_AUTOHSCROLL | ES_NUMBER | WS_TABSTOP, WS_EX_CLIENTEDGE, true},
    {kLabelReport, WC_STATICW, WindowText::Report, nullptr, SS_RIGHT | SS_CENTERIMAGE, 0, true},
    {ids::kReport, WC_EDITW, {}, L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, true},
    {ids::kSound, WC_BUTTONW, WindowText::Sound, nullptr, BS_AUTOCHECKBOX | WS_TABSTOP, 0, true},
    {ids::kStart, WC_BUTTONW, WindowText::Start, nullptr, BS_PUSHBUTTON | WS_TABSTOP, 0, false},
    {ids::kStop, WC_BUTTONW, WindowText::Stop, nullptr, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 0, false},
    {ids::kImageLine, WC_STATICW, {}, L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0, false},
    {ids::kTotalsLine, WC_STATICW, {}, L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0, false},
    {ids::kNoticeLine, WC_STATICW, {}, L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0, false},
    {ids::kOtherReport, WC_BUTTONW, WindowText::OtherReport, nullptr, BS_PUSHBUTTON | WS_TABSTOP, 0, false},
};


HFONT MakeFont(LOGFONTW face, int height, int weight) {
    face.lfHeight = height;
    face.lfWeight = weight;
    face.lfQuality = CLEARTYPE_QUALITY;
    return CreateFontIndirectW(&face);
}

int LineHeight(HWND window, HFONT font) {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return metrics.tmHeight;
}

int TextWidth(HWND control, HFONT font) {
    wchar_t text[128] = {};
    const int length = GetWindowTextW(control, text, 128);
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, length, &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
}

void Place(HWND control, int x, int y, int width, int height) {
    SetWindowPos(control, nullptr, x, y, std::max(0, width), std::max(0, height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void CStationWindow::MakeFonts() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    // The system's metrics are at its own DPI; this window may be on a monitor of another.
    HDC screen = GetDC(nullptr);
    const int systemDpi = std::max(1, GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    LOGFONTW face = metrics.lfMessageFont;
    const int uiHeight = MulDiv(face.lfHeight, static_cast<int>(m_dpi), systemDpi);

    const HFONT old[] = {m_uiFont, m_totalsFont, m_noticeFont};
    auto points = [this](int pt) { return -MulDiv(pt, static_cast<int>(m_dpi), 72); };
    m_uiFont = MakeFont(face, uiHeight, FW_NORMAL);
    m_totalsFont = MakeFont(face, points(14), FW_BOLD);
    m_noticeFont = MakeFont(face, uiHeight, FW_BOLD);
    // The tiles size their type to themselves, in this face.
    m_tileFonts.face = face;

    if (m_window != nullptr) {
        EnumChildWindows(
            m_window,
            [](HWND child, LPARAM font) -> BOOL {
                SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(m_uiFont));
        SendMessageW(Control(ids::kTotalsLine), WM_SETFONT, reinterpret_cast<WPARAM>(m_totalsFont), FALSE);
        SendMessageW(Control(ids::kNoticeLine), WM_SETFONT, reinterpret_cast<WPARAM>(m_noticeFont), FALSE);
        InvalidateRect(m_window, nullptr, TRUE);
    }
    for (HFONT font : old) {
        if (font != nullptr) DeleteObject(font);
    }
}

void CStationWindow::MakeControls() {
    for (const ControlSpec& spec : kControls) {
        const std::wstring text = spec.text ? WideFromUtf8(Say(*spec.text)) : spec.fixed;
        // Shown only while report lines are held.
        const DWORD shown = spec.id == kLabelNewPort || spec.id == ids::kOtherReport ? 0 : WS_VISIBLE;
        CreateWindowExW(spec.exStyle, spec.cls, text.c_str(), WS_CHILD | shown | spec.style, 0, 0, 0, 0, m_window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec.id)), m_instance, nullptr);
    }
    MakeFonts();  // the controls take the fonts
    m_ports.Attach(Control(ids::kPorts));
    m_ports.Fill(PresentPorts(), m_setup.ports);
    SetWindowTextW(Control(ids::kImage), WideFromUtf8(m_setup.image).c_str());
    SetWindowTextW(Control(ids::kReport), WideFromUtf8(m_setup.report).c_str());
    if (m_setup.count > 0) SetWindowTextW(Control(ids::kCount), std::to_wstring(m_setup.count).c_str());
    SendMessageW(Control(ids::kVerify), BM_SETCHECK, m_setup.verify ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(Control(ids::kSound), BM_SETCHECK, BST_CHECKED, 0);
    // A port that no search finds: a box behind a serial device server, or a COM port not present yet.
    const std::wstring cue = WideFromUtf8(Say(WindowText::NewPortCue));
    SendMessageW(Control(ids::kNewPort), EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(cue.c_str()));
}

void CStationWindow::FoldSetup(bool folded) {
    for (const ControlSpec& spec : kControls) {
        if (spec.setUp && spec.id != kLabelNewPort) ShowWindow(Control(spec.id), folded ? SW_HIDE : SW_SHOW);
    }
    Layout();
    InvalidateRect(m_window, nullptr, TRUE);
}

void CStationWindow::Layout() {
    RECT client{};
    GetClientRect(m_window, &client);
    if (Control(ids::kStart) == nullptr) return;
    const int m = Px(10);
    const int gap = Px(6);
    const int width = client.right;
    const int line = LineHeight(m_window, m_uiFont);
    const int row = line + Px(10);  // an edit or a button
    auto labelWidth = [&](int id) { return TextWidth(Control(id), m_uiFont) + Px(4); };
    auto checkWidth = [&](int id) { return TextWidth(Control(id), m_uiFont) + GetSystemMetrics(SM_CXMENUCHECK) + Px(12); };

    const int button = std::max({Px(96), TextWidth(Control(ids::kFindBoxes), m_uiFont) + Px(24),
                                 TextWidth(Control(ids::kStart), m_uiFont) + Px(24),
                                 TextWidth(Control(ids::kStop), m_uiFont) + Px(24)});
    int y = m;
    if (m_runState != RunState::Ready) {
        // Folded: [the image and the set-up in one line] [Start] [Stop]
        Place(Control(ids::kImageLine), m, y + (row - line) / 2, width - 2 * m - 2 * button - 2 * gap, line);
        Place(Control(ids::kStart), width - m - 2 * button - gap, y, button, row);
        Place(Control(ids::kStop), width - m - button, y, button, row);
        y += row + gap;
        LayoutLinesAndTiles(y, line);
        return;
    }
    // Image  [path                                    ] […]
    const int imageLabel = std::max({labelWidth(kLabelImage), labelWidth(kLabelPorts)});
    Place(Control(kLabelImage), m, y, imageLabel, row);
    const int chooser = row + Px(8);
    Place(Control(ids::kImage), m + imageLabel + gap, y, width - 2 * m - imageLabel - 2 * gap - chooser, row);
    Place(Control(ids::kChooseImage), width - m - chooser, y, chooser, row);

    // Ports  [the list with its check boxes          ] [Find boxes]
    y += row + gap;
    const int listHeight = 4 * (line + Px(6));
    Place(Control(kLabelPorts), m, y + Px(3), imageLabel, line);
    Place(Control(ids::kPorts), m + imageLabel + gap, y, width - 2 * m - imageLabel - 2 * gap - button, listHeight);
    Place(Control(ids::kFindBoxes), width - m - button, y, button, row);
    m_ports.FitColumn();

    //        [a port typed in                        ] [Add]
    y += listHeight + gap;
    Place(Control(ids::kNewPort), m + imageLabel + gap, y, width - 2 * m - imageLabel - 2 * gap - button, row);
    Place(Control(ids::kAddPort), width - m - button, y, button, row);

    // [x] Verify  Count [  ]  Report [              ]  [x] Sound  [Start] [Stop]
    y += row + gap;
    int x = m + imageLabel + gap;
    Place(Control(ids::kVerify), x, y, checkWidth(ids::kVerify), row);
    x += checkWidth(ids::kVerify) + gap;
    Place(Control(kLabelCount), x, y, labelWidth(kLabelCount), row);
    x += labelWidth(kLabelCount) + gap;
    Place(Control(ids::kCount), x, y, Px(64), row);
    x += Px(64) + 2 * gap;
    Place(Control(kLabelReport), x, y, labelWidth(kLabelReport), row);
    x += labelWidth(kLabelReport) + gap;
    const int right = 2 * button + gap + checkWidth(ids::kSound) + 2 * gap;
    Place(Control(ids::kReport), x, y, width - m - right - x, row);
    x = width - m - right + 2 * gap;
    Place(Control(ids::kSound), x, y, checkWidth(ids::kSound), row);
    Place(Control(ids::kStart), width - m - 2 * button - gap, y, button, row);
    Place(Control(ids::kStop), width - m - button, y, button, row);

    // The image, the totals, the notice.
    y += row + 2 * gap;
    Place(Control(ids::kImageLine), m, y, width - 2 * m, line);
    y += line + gap;
    LayoutLinesAndTiles(y, line);
}

void CStationWindow::LayoutLinesAndTiles(int y, int line) {
    RECT client{};
    GetClientRect(m_window, &client);
    const int m = Px(10);
    const int gap = Px(6);
    const int width = client.right;
    const int totals = LineHeight(m_window, m_totalsFont);
    Place(Control(ids::kTotalsLine), m, y, width - 2 * m, totals);
    y += totals + gap;
    // The notice, and beside it the button for another report file while it shows.
    int notice = width - 2 * m;
    if (m_reportHeld) {
        const int button = TextWidth(Control(ids::kOtherReport), m_uiFont) + Px(24);
        notice -= button + gap;
        Place(Control(ids::kOtherReport), width - m - button, y, button, line + Px(10));
    }
    Place(Control(ids::kNoticeLine), m, y, notice, line);
    y += std::max(line, m_reportHeld ? line + Px(10) : 0) + 2 * gap;

    // The tiles: the grid that fits the rest of the window.
    const TileRect area{m, y, width - 2 * m, std::max(0, static_cast<int>(client.bottom) - m - y)};
    const TileGrid grid = GridFor(m_tiles.size(), area, Px(8));
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        const TileRect at = grid.At(i, area);
        Place(m_tiles[i], at.x, at.y, at.width, at.height);
    }
}
