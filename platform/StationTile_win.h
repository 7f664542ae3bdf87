// A box's tile in the station window: a child window that paints its content
// (the port, the state's words large and bold on the state's colour, the
// cartridge, the counts). Its window text holds the same lines, joined by
// "\n", for anyone who reads the window from outside.
#pragma once

#include <windows.h>

#include "station/WindowContent.h"

// The tile's fonts, owned by the station window, which makes them again
// when its DPI changes.
struct TileFonts {
    HFONT port = nullptr;
    HFONT words = nullptr;
    HFONT details = nullptr;
    int margin = 8;  // pixels at the window's DPI
};

// Once per program, before the first tile.
bool RegisterTileClass(HINSTANCE instance);

// A tile of `parent` with control number `id`; `fonts` must outlive it.
HWND CreateTile(HWND parent, int id, const TileFonts* fonts, HINSTANCE instance);

// The tile shows `content` from its next paint on (the caller invalidates it).
void SetTileContent(HWND tile, const TileContent& content);
