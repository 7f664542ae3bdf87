/*
 * Registers and runs the window class of a station tile with plain GDI. Each tile owns a TileData,
 * made and freed by its window procedure and reached through the window's user data.
 * SetTileContent changes that data and the window text, and the next WM_PAINT draws the whole tile
 * from it into an off-screen bitmap that is copied over in one step. The class must be registered
 * before a tile is created, and the fonts' face is read through a borrowed pointer at each paint.
 */
#include "platform/StationTile_win.h"

#include <algorithm>
#include <string>

#include "station/TileGrid.h"
#include "text/WideText.h"

namespace {

constexpr const wchar_t* kTileClass = L"CartloaderStationTile";

// Lives from WM_NCCREATE to WM_NCDESTROY. The content is the tile's own copy; the fonts belong to
// the caller of CreateTile.
struct TileData {
    TileContent content;
    const TileFonts* fonts;
};

// Null before WM_NCCREATE has stored the data and after WM_NCDESTROY has cleared it, so callers
// test the result before they use it.
TileData* DataOf(HWND tile) {
    return reinterpret_cast<TileData*>(GetWindowLongPtrW(tile, GWLP_USERDATA));
}

COLORREF ColourRef(uint32_t rgb) {
    // COLORREF has red in its lowest byte, the reverse of 0xRRGGBB: 0x112233 becomes 0x332211.
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

RECT Rect(const TileRect& rect) {
    return {rect.x, rect.y, rect.Right(), rect.Bottom()};
}

// A font of the tiles' face, `pixels` high; the caller deletes it.
class CFont {
public:
    CFont(const TileFonts& fonts, int pixels, bool bold) {
        LOGFONTW face = fonts.face;
        // A negative height asks for the height of the characters themselves; a positive one would
        // count the cell with its inner leading. A width of 0 lets the face keep its own
        // proportions.
        face.lfHeight = -std::max(1, pixels);
        face.lfWidth = 0;
        face.lfWeight = bold ? FW_BOLD : FW_NORMAL;
        face.lfQuality = CLEARTYPE_QUALITY;
        m_font = CreateFontIndirectW(&face);
    }
    // The font must no longer be selected into a living DC here, which is why the painting code
    // puts the old font back or deletes the DC first.
    ~CFont() { DeleteObject(m_font); }
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;
    HFONT Handle() const { return m_font; }

private:
    HFONT m_font;
};

// Leaves its font selected; Paint puts the original back at its end. DT_NOPREFIX keeps an "&" in
// the text from being taken as a mnemonic.
void DrawLine(HDC dc, const CFont& font, const std::string& text, const TileRect& where) {
    SelectObject(dc, font.Handle());
    RECT rect = Rect(where);
    const std::wstring wide = WideFromUtf8(text);
    DrawTextW(dc, wide.c_str(), -1, &rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// The check mark and the cross as strokes of a round pen: no font decides
// how they look.
void DrawMark(HDC dc, TileMark mark, const TileRect& box, COLORREF colour) {
    if (box.width <= 0 || (mark != TileMark::Good && mark != TileMark::Bad)) return;
    LOGBRUSH brush{BS_SOLID, colour, 0};
    // A seventh of the box, at least 3, as a geometric pen: only that kind has the round ends and
    // joins at this width.
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                            static_cast<DWORD>(std::max(3, box.width / 7)), &brush, 0, nullptr);
    HGDIOBJ old = SelectObject(dc, pen);
    const auto at = [&](double x, double y) {
        return POINT{box.x + static_cast<LONG>(x * box.width), box.y + static_cast<LONG>(y * box.height)};
    };
    if (mark == TileMark::Good) {
        const POINT check[] = {at(0.12, 0.55), at(0.40, 0.82), at(0.90, 0.20)};
        Polyline(dc, check, 3);
    } else {
        const POINT one[] = {at(0.18, 0.18), at(0.82, 0.82)};
        const POINT other[] = {at(0.82, 0.18), at(0.18, 0.82)};
        Polyline(dc, one, 2);
        Polyline(dc, other, 2);
    }
    // A pen cannot be deleted while it is selected, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The bar of a write: its outline, filled to the percentage.
void DrawBar(HDC dc, const TileRect& bar, int percent, COLORREF colour) {
    if (bar.height <= 0) return;
    HBRUSH fill = CreateSolidBrush(colour);
    RECT outline = Rect(bar);
    FrameRect(dc, &outline, fill);
    // Multiplied before it is divided, or integer division would give 0 below 100: 150 wide at 33
    // percent is 4950 / 100 = 49.
    RECT done{bar.x, bar.y, bar.x + bar.width * percent / 100, bar.Bottom()};
    FillRect(dc, &done, fill);
    DeleteObject(fill);
}

void Paint(HWND tile, HDC target) {
    const TileData* data = DataOf(tile);
    RECT client{};
    GetClientRect(tile, &client);
    const int width = client.right;
    const int height = client.bottom;
    if (data == nullptr || width <= 0 || height <= 0) return;
    // Drawn off screen first: a tile that changes ten times a second never flickers.
    HDC dc = CreateCompatibleDC(target);
    // Made from the target, not from dc: a new memory DC holds a monochrome bitmap, and one
    // compatible with it would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(target, width, height);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    // Taken before the first DrawLine selects another font.
    HGDIOBJ oldFont = GetCurrentObject(dc, OBJ_FONT);

    const TileContent& content = data->content;
    const COLORREF text = ColourRef(content.colours.text);
    HBRUSH back = CreateSolidBrush(ColourRef(content.colours.background));
    FillRect(dc, &client, back);
    DeleteObject(back);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text);

    const TileFonts& fonts = *data->fonts;
    const TileParts parts = TilePartsFor(width, height);
    // These two outlive the DC: they are destroyed when the function returns, after DeleteDC.
    const CFont port(fonts, parts.portType, true);
    const CFont details(fonts, parts.detailType, false);
    DrawLine(dc, port, content.port, parts.port);
    DrawLine(dc, details, content.cartridge, parts.cartridge);
    DrawLine(dc, details, content.counts, parts.counts);

    // A tile too small for the mark keeps the ✓ or ✗ in its words.
    const bool marked = (content.mark == TileMark::Good || content.mark == TileMark::Bad) && parts.mark.width > 0;
    DrawMark(dc, content.mark, parts.mark, text);
    if (content.mark == TileMark::Progress) DrawBar(dc, parts.bar, content.percent, text);

    // The words, centred in their room, as large as fit there.
    const std::wstring words = WideFromUtf8(marked ? WordsBesideMark(content.words) : content.words);
    const TileRect room = marked ? parts.words : parts.wideWords;
    const UINT wrap = DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;
    const auto measure = [&](int pixels) {
        const CFont font(fonts, pixels, true);
        // The font lives only for this call, so the old one is selected again before it is
        // destroyed.
        SelectObject(dc, font.Handle());
        // DrawTextW wraps at this width and sets the bottom to the height it needed, so the height
        // can start at 0.
        RECT needed{0, 0, room.width, 0};
        DrawTextW(dc, words.c_str(), -1, &needed, wrap | DT_CALCRECT);
        SelectObject(dc, oldFont);
        return needed;
    };
    const int type = FittingType(parts.wordsType, 8, [&](int pixels) {
        const RECT needed = measure(pixels);
        return needed.bottom <= room.height && needed.right <= room.width;
    });
    const CFont wordsFont(fonts, type, true);
    // DT_VCENTER works for a single line only, so wrapped words are centred by hand: 60 needed in
    // a room of 100 moves the top down by 20. Words taller than the room start at its top and are
    // cut at the bottom.
    const int needed = static_cast<int>(measure(type).bottom);
    RECT at = Rect(room);
    if (needed < room.height) {
        at.top += (room.height - needed) / 2;
        at.bottom = at.top + needed;
    }
    // Selected again here, because measure leaves the old font in the DC.
    SelectObject(dc, wordsFont.Handle());
    DrawTextW(dc, words.c_str(), -1, &at, wrap | DT_END_ELLIPSIS);

    BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    // The bitmap must be out of the DC before it is deleted.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

LRESULT CALLBACK TileProc(HWND tile, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            // lpCreateParams is the last argument of CreateTile's CreateWindowExW. The case goes
            // on to DefWindowProcW, whose result lets the creation continue.
            auto* data = new TileData{{}, static_cast<const TileFonts*>(create->lpCreateParams)};
            SetWindowLongPtrW(tile, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
            break;
        }
        case WM_NCDESTROY:
            // The last message a window gets, so nothing paints from the data afterwards; the
            // pointer is cleared all the same.
            delete DataOf(tile);
            SetWindowLongPtrW(tile, GWLP_USERDATA, 0);
            break;
        case WM_ERASEBKGND:
            return 1;  // the paint covers every pixel
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // BeginPaint also marks the area as painted; without it Windows would send WM_PAINT
            // again and again.
            HDC dc = BeginPaint(tile, &paint);
            Paint(tile, dc);
            EndPaint(tile, &paint);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(tile, message, wParam, lParam);
}

}  // namespace

bool RegisterTileClass(HINSTANCE instance) {
    WNDCLASSEXW tileClass{};
    tileClass.cbSize = sizeof tileClass;
    // Every part scales with the tile, so a new size needs the whole of it painted, not just the
    // strip uncovered.
    tileClass.style = CS_HREDRAW | CS_VREDRAW;
    tileClass.lpfnWndProc = TileProc;
    tileClass.hInstance = instance;
    tileClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    tileClass.lpszClassName = kTileClass;
    return RegisterClassExW(&tileClass) != 0;
}

// Created with no size: the tile shows nothing until the parent places it. For a child window the
// menu argument carries the control number.
HWND CreateTile(HWND parent, int id, const TileFonts* fonts, HINSTANCE instance) {
    return CreateWindowExW(0, kTileClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                           const_cast<TileFonts*>(fonts));
}

void SetTileContent(HWND tile, const TileContent& content) {
    TileData* data = DataOf(tile);
    if (data == nullptr) return;
    data->content = content;
    const std::string text = content.port + "\n" + content.words + "\n" + content.cartridge + "\n" + content.counts;
    // DefWindowProc keeps the text; a window without a caption draws nothing for it.
    SetWindowTextW(tile, WideFromUtf8(text).c_str());
}
