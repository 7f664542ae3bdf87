// A box's tile in the station window: a child window that paints its content
// (the port, the state's words large and bold on the state's colour with
// its mark drawn beside them, the cartridge, the counts), every part and
// its type scaled to the tile (station/TileGrid.h). Its window text holds
// the same lines, joined by "\n", for a screen reader and anyone who reads
// the window from outside.
#pragma once

#include <windows.h>

#include "station/WindowContent.h"

// The face the tiles' type is made in, owned by the station window, which
// takes it again when its DPI changes.
struct TileFonts {
    LOGFONTW face{};
};

// Once per program, before the first tile.
bool RegisterTileClass(HINSTANCE instance);

// A tile of `parent` with control number `id`; `fonts` must outlive it.
HWND CreateTile(HWND parent, int id, const TileFonts* fonts, HINSTANCE instance);

// The tile shows `content` from its next paint on (the caller invalidates it).
void SetTileContent(HWND tile, const TileContent& content);
