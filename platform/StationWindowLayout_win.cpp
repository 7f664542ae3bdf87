// The station window's controls, their fonts at the window's DPI, and where
// they go: the set-up in four rows at the top, the image, totals and notice
// lines under it, and the tiles filling the rest.
#include "platform/StationWindow_win.h"

// After <windows.h>, which it needs.
#include <commctrl.h>

#include <algorithm>

#include "text/WideText.h"
#include "protocol/PortDiscovery.h"
#include "res/station_ids.h"

namespace {

namespace ids = station_ids;

struct ControlSpec {
    int id;
    const wchar_t* cls;
    const wchar_t* text;
    DWORD style;
    DWORD exStyle;
};

// Labels have no number of their own; they follow the control they name.
constexpr int kLabelImage = 3901;
constexpr int kLabelCount = 3902;
constexpr int kLabelReport = 3903;
constexpr int kLabelPorts = 3904;

const ControlSpec kControls[] = {
    // Template order is tab order.
    {kLabelImage, WC_STATICW, L"Image", SS_LEFT | SS_CENTERIMAGE, 0},
    {ids::kImage, WC_EDITW, L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
    {ids::kChooseImage, WC_BUTTONW, L"…", BS_PUSHBUTTON | WS_TABSTOP, 0},
    {kLabelPorts, WC_STATICW, L"Ports", SS_LEFT, 0},
    {ids::kPorts, WC_LISTVIEWW, L"",
     LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP | WS_VSCROLL,
     WS_EX_CLIENTEDGE},
    {ids::kFindBoxes, WC_BUTTONW, L"Find boxes", BS_PUSHBUTTON | WS_TABSTOP, 0},
    {ids::kNewPort, WC_EDITW, L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
    {ids::kAddPort, WC_BUTTONW, L"Add", BS_PUSHBUTTON | WS_TABSTOP, 0},
    {ids::kVerify, WC_BUTTONW, L"Verify", BS_AUTOCHECKBOX | WS_TABSTOP, 0},
    {kLabelCount, WC_STATICW, L"Count", SS_RIGHT | SS_CENTERIMAGE, 0},
    {ids::kCount, WC_EDITW, L"", ES_AUTOHSCROLL | ES_NUMBER | WS_TABSTOP, WS_EX_CLIENTEDGE},
    {kLabelReport, WC_STATICW, L"Report", SS_RIGHT | SS_CENTERIMAGE, 0},
    {ids::kReport, WC_EDITW, L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
    {ids::kSound, WC_BUTTONW, L"Sound", BS_AUTOCHECKBOX | WS_TABSTOP, 0},
    {ids::kStart, WC_BUTTONW, L"Start", BS_PUSHBUTTON | WS_TABSTOP, 0},
    {ids::kStop, WC_BUTTONW, L"Stop", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 0},
    {ids::kImageLine, WC_STATICW, L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0},
    {ids::kTotalsLine, WC_STATICW, L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0},
    {ids::kNoticeLine, WC_STATICW, L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0},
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

    const HFONT old[] = {m_uiFont, m_totalsFont, m_noticeFont, m_tileFonts.port, m_tileFonts.words,
                         m_tileFonts.details};
    auto points = [this](int pt) { return -MulDiv(pt, static_cast<int>(m_dpi), 72); };
    m_uiFont = MakeFont(face, uiHeight, FW_NORMAL);
    m_totalsFont = MakeFont(face, points(14), FW_BOLD);
    m_noticeFont = MakeFont(face, uiHeight, FW_BOLD);
    // The tiles are read from across the room: the state's words largest.
    m_tileFonts.port = MakeFont(face, points(15), FW_BOLD);
    m_tileFonts.words = MakeFont(face, points(24), FW_BOLD);
    m_tileFonts.details = MakeFont(face, points(13), FW_NORMAL);
    m_tileFonts.margin = Px(10);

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
        CreateWindowExW(spec.exStyle, spec.cls, spec.text, WS_CHILD | WS_VISIBLE | spec.style, 0, 0, 0, 0, m_window,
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
    SendMessageW(Control(ids::kNewPort), EM_SETCUEBANNER, TRUE,
                 reinterpret_cast<LPARAM>(L"rfc2217://host:port, socket://host:port or COMn"));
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
    const int button = std::max(Px(96), TextWidth(Control(ids::kFindBoxes), m_uiFont) + Px(24));
    auto labelWidth = [&](int id) { return TextWidth(Control(id), m_uiFont) + Px(4); };
    auto checkWidth = [&](int id) { return TextWidth(Control(id), m_uiFont) + GetSystemMetrics(SM_CXMENUCHECK) + Px(12); };

    // Image  [path                                    ] […]
    int y = m;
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
    const int totals = LineHeight(m_window, m_totalsFont);
    Place(Control(ids::kTotalsLine), m, y, width - 2 * m, totals);
    y += totals + gap;
    Place(Control(ids::kNoticeLine), m, y, width - 2 * m, line);
    y += line + 2 * gap;

    // The tiles: as many columns as fit at their least width, rows sharing the height.
    if (m_tiles.empty()) return;
    const int count = static_cast<int>(m_tiles.size());
    const int areaWidth = width - 2 * m;
    const int areaHeight = std::max(0, static_cast<int>(client.bottom) - m - y);
    const int columns = std::clamp(areaWidth / Px(260), 1, count);
    const int rows = (count + columns - 1) / columns;
    const int tileWidth = (areaWidth - (columns - 1) * gap) / columns;
    const int tileHeight = std::min(Px(240), (areaHeight - (rows - 1) * gap) / rows);
    for (int i = 0; i < count; ++i) {
        Place(m_tiles[static_cast<size_t>(i)], m + (i % columns) * (tileWidth + gap),
              y + (i / columns) * (tileHeight + gap), tileWidth, tileHeight);
    }
}
