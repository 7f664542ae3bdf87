// Where the station window's tiles go: every tile whole inside the area for
// 1 to 16 boxes in windows of the line's screens, as large as the shape of
// the area allows; the parts of a tile inside it; the type that fits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "station/TileGrid.h"

namespace tile_grid_test {

namespace {

bool Inside(const TileRect& inner, const TileRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.Right() <= outer.Right() &&
           inner.Bottom() <= outer.Bottom();
}

bool Overlap(const TileRect& a, const TileRect& b) {
    return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
}

// The areas the tiles get in windows of 1280×800 and 1920×1080 once the
// set-up has folded away, in a tall window, and in a small one.
const TileRect kAreas[] = {{10, 110, 1260, 680}, {10, 110, 1900, 960}, {0, 0, 600, 1000}, {5, 5, 700, 400}};

TEST(TileGrid, EveryTileIsWholeInsideTheAreaAndNoneOverlaps) {
    for (const TileRect& area : kAreas) {
        for (size_t count = 1; count <= 16; ++count) {
            SCOPED_TRACE(std::to_string(area.width) + "x" + std::to_string(area.height) + " with " +
                         std::to_string(count));
            const TileGrid grid = GridFor(count, area, 8);
            EXPECT_GE(grid.columns * grid.rows, static_cast<int>(count));
            // No row or column stays empty.
            EXPECT_LT((grid.rows - 1) * grid.columns, static_cast<int>(count));
            for (size_t i = 0; i < count; ++i) {
                const TileRect tile = grid.At(i, area);
                EXPECT_TRUE(Inside(tile, area)) << i;
                EXPECT_GT(tile.width, 0);
                EXPECT_GT(tile.height, 0);
                for (size_t j = 0; j < i; ++j) EXPECT_FALSE(Overlap(tile, grid.At(j, area))) << i << " " << j;
            }
        }
    }
}

TEST(TileGrid, TheColumnsFollowTheAreasShape) {
    struct Case {
        size_t count;
        TileRect area;
        int columns;
    };
    const Case cases[] = {
        {1, {0, 0, 1260, 680}, 1},  {2, {0, 0, 1260, 680}, 2}, {4, {0, 0, 1260, 680}, 2},
        {8, {0, 0, 1900, 960}, 3},  {16, {0, 0, 1260, 680}, 4}, {16, {0, 0, 1900, 960}, 4},
        // A tall window stacks the tiles.
        {4, {0, 0, 600, 1600}, 1},  {3, {0, 0, 2400, 400}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " in " + std::to_string(c.area.width) + "x" +
                     std::to_string(c.area.height));
        EXPECT_EQ(GridFor(c.count, c.area, 8).columns, c.columns);
    }
    // 16 boxes on a 1280×800 screen still get tiles to read from a step away.
    const TileGrid sixteen = GridFor(16, kAreas[0], 8);
    EXPECT_GE(sixteen.tileWidth, 280);
    EXPECT_GE(sixteen.tileHeight, 150);
}

TEST(TileGrid, TheTilesPartsLieInsideItAndTheWordsGrowWithIt) {
    int lastType = 0;
    for (const int height : {60, 120, 165, 240, 470, 900}) {
        SCOPED_TRACE(height);
        const int width = height * 3 / 2;
        const TileParts parts = TilePartsFor(width, height);
        const TileRect tile{0, 0, width, height};
        for (const TileRect* part : {&parts.port, &parts.cartridge, &parts.counts, &parts.words, &parts.wideWords,
                                     &parts.bar, &parts.mark}) {
            EXPECT_TRUE(Inside(*part, tile));
        }
        EXPECT_FALSE(Overlap(parts.port, parts.wideWords));
        EXPECT_FALSE(Overlap(parts.wideWords, parts.bar));
        EXPECT_FALSE(Overlap(parts.bar, parts.cartridge));
        EXPECT_FALSE(Overlap(parts.cartridge, parts.counts));
        if (parts.mark.width > 0) {
            EXPECT_EQ(parts.mark.width, parts.mark.height);
            EXPECT_FALSE(Overlap(parts.mark, parts.words));
        }
        EXPECT_GT(parts.wordsType, lastType);
        lastType = parts.wordsType;
    }
    // A tile of a 16-box grid at 1280×800 has room for its mark.
    EXPECT_GT(TilePartsFor(310, 165).mark.width, 0);
}

TEST(TileGrid, FittingTypeIsTheLargestThatFits) {
    struct Case {
        int largest;
        int smallest;
        int limit;  // what fits: up to this
        int expected;
    };
    const Case cases[] = {{60, 8, 100, 60}, {60, 8, 37, 37}, {60, 8, 8, 8}, {60, 8, 3, 8}, {8, 8, 100, 8}};
    for (const Case& c : cases) {
        int tries = 0;
        const int type = FittingType(c.largest, c.smallest, [&](int pixels) {
            ++tries;
            return pixels <= c.limit;
        });
        EXPECT_EQ(type, c.expected) << c.limit;
        EXPECT_LE(tries, 8);
    }
}

}  // namespace

}  // namespace tile_grid_test
