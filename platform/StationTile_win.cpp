#include "platform/StationTile_win.h"

#include <string>

#include "text/WideText.h"

namespace {

constexpr const wchar_t* kTileClass = L"CartloaderStationTile";

struct TileData {
    TileContent content;
    const TileFonts* fonts;
};

TileData* DataOf(HWND tile) {
    return reinterpret_cast<TileData*>(GetWindowLongPtrW(tile, GWLP_USERDATA));
}

// The height `text` takes in `font` within `width`, broken at words.
int TextHeight(HDC dc, HFONT font, const std::wstring& text, int width, UINT format) {
    SelectObject(dc, font);
    RECT rect{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format | DT_CALCRECT);
    return rect.bottom;
}

COLORREF ColourRef(uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

int LineHeight(HDC dc, HFONT font) {
    SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    return metrics.tmHeight;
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
    HBITMAP bitmap = CreateCompatibleBitmap(target, width, height);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = GetCurrentObject(dc, OBJ_FONT);

    const TileColours& colours = data->content.colours;
    HBRUSH back = CreateSolidBrush(ColourRef(colours.background));
    FillRect(dc, &client, back);
    DeleteObject(back);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColourRef(colours.text));

    const TileFonts& fonts = *data->fonts;
    const int m = fonts.margin;
    const UINT line = DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
    const std::wstring port = WideFromUtf8(data->content.port);
    const std::wstring words = WideFromUtf8(data->content.words);
    const std::wstring cartridge = WideFromUtf8(data->content.cartridge);
    const std::wstring counts = WideFromUtf8(data->content.counts);

    // The port at the top, the counts at the bottom, the cartridge above them.
    RECT top{m, m, width - m, m + LineHeight(dc, fonts.port)};
    SelectObject(dc, fonts.port);
    DrawTextW(dc, port.c_str(), -1, &top, line);
    const int detail = LineHeight(dc, fonts.details);
    RECT bottom{m, height - m - detail, width - m, height - m};
    SelectObject(dc, fonts.details);
    DrawTextW(dc, counts.c_str(), -1, &bottom, line);
    RECT middle{m, bottom.top - detail, width - m, bottom.top};
    DrawTextW(dc, cartridge.c_str(), -1, &middle, line);

    // The words in what is left between, centred, on as many lines as fit.
    const UINT wrap = DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;
    RECT room{m, top.bottom + m / 2, width - m, middle.top - m / 2};
    // Measured on all its lines; what does not fit ends in "…".
    const int needed = TextHeight(dc, fonts.words, words, room.right - room.left, wrap);
    if (needed < room.bottom - room.top) {
        room.top += (room.bottom - room.top - needed) / 2;
        room.bottom = room.top + needed;
    }
    SelectObject(dc, fonts.words);
    DrawTextW(dc, words.c_str(), -1, &room, wrap | DT_END_ELLIPSIS);

    BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

LRESULT CALLBACK TileProc(HWND tile, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            auto* data = new TileData{{}, static_cast<const TileFonts*>(create->lpCreateParams)};
            SetWindowLongPtrW(tile, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
            break;
        }
        case WM_NCDESTROY:
            delete DataOf(tile);
            SetWindowLongPtrW(tile, GWLP_USERDATA, 0);
            break;
        case WM_ERASEBKGND:
            return 1;  // the paint covers every pixel
        case WM_PAINT: {
            PAINTSTRUCT paint;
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
    tileClass.style = CS_HREDRAW | CS_VREDRAW;
    tileClass.lpfnWndProc = TileProc;
    tileClass.hInstance = instance;
    tileClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    tileClass.lpszClassName = kTileClass;
    return RegisterClassExW(&tileClass) != 0;
}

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
