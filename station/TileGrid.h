// Where the station window's tiles go and how large their words are, apart
// from any toolkit: both windows place their tiles and size their type by
// these rules, so that every tile is whole in sight however many boxes (1 to
// 16) and whatever the window's shape.
#pragma once

#include <cstddef>
#include <functional>

struct TileRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int Right() const { return x + width; }
    int Bottom() const { return y + height; }
    bool operator==(const TileRect&) const = default;
};

struct TileGrid {
    int columns = 1;
    int rows = 1;
    int tileWidth = 0;
    int tileHeight = 0;
    int gap = 0;

    // Tile `index` (row by row), within the area the grid was made for.
    TileRect At(size_t index, const TileRect& area) const;
};

// The grid for `count` tiles in `area`, `gap` pixels between them: of every
// number of columns, the one whose cells hold the largest tile of a tile's
// shape (3 wide, 2 high); the tiles then fill their cells.
TileGrid GridFor(size_t count, const TileRect& area, int gap);

// The parts of a tile of `width` × `height`, and their type in pixels: the
// port at the top, the counts at the bottom with the cartridge above them,
// the state's words between; the mark (✓, ✗) as a square left of the words,
// the progress of a write as a bar under them.
struct TileParts {
    int margin = 0;
    int portType = 0;     // the port's and the details' type, pixels high
    int detailType = 0;
    int wordsType = 0;    // the largest the words may take; FittingType shrinks it
    TileRect port;
    TileRect cartridge;
    TileRect counts;
    TileRect mark;        // empty when the tile is too small for one
    TileRect words;       // beside the mark
    TileRect wideWords;   // the whole width, for a state without a mark
    TileRect bar;         // under the words
};
TileParts TilePartsFor(int width, int height);

// The largest type from `largest` down to `smallest` pixels for which
// `fits` holds (`smallest` when none does), in a few tries.
int FittingType(int largest, int smallest, const std::function<bool(int)>& fits);
