// A box's tile in the station window: a child window that paints its look
// (the port, the state's words large and bold on the state's colour, the
// cartridge, the counts). Its window text holds the same lines, joined by
// "\n", for anyone who reads the window from outside.
#pragma once

#include <windows.h>

#include "station/StationLook.h"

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

// The tile shows `look` from its next paint on (the caller invalidates it).
void SetTileLook(HWND tile, const TileLook& look);

// The background and text colours of a state.
struct TileColours {
    COLORREF back;
    COLORREF text;
};
TileColours ColoursOf(TileColour colour);
