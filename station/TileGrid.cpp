#include "station/TileGrid.h"

#include <algorithm>

namespace {

// A tile's shape: 3 wide, 2 high.
constexpr int kShapeWidth = 3;
constexpr int kShapeHeight = 2;

}  // namespace

TileRect TileGrid::At(size_t index, const TileRect& area) const {
    const int column = static_cast<int>(index % static_cast<size_t>(columns));
    const int row = static_cast<int>(index / static_cast<size_t>(columns));
    return {area.x + column * (tileWidth + gap), area.y + row * (tileHeight + gap), tileWidth, tileHeight};
}

TileGrid GridFor(size_t count, const TileRect& area, int gap) {
    TileGrid best;
    best.gap = gap;
    if (count == 0) return best;
    long bestScale = -1;
    for (int columns = 1; columns <= static_cast<int>(count); ++columns) {
        const int rows = static_cast<int>((count + static_cast<size_t>(columns) - 1) / static_cast<size_t>(columns));
        const int width = std::max(0, (area.width - (columns - 1) * gap) / columns);
        const int height = std::max(0, (area.height - (rows - 1) * gap) / rows);
        // The size of the largest tile of the shape that the cell holds, in
        // sixths of a pixel so that no division rounds two choices together.
        const long scale = std::min(static_cast<long>(width) * kShapeHeight, static_cast<long>(height) * kShapeWidth);
        if (scale > bestScale) {
            bestScale = scale;
            best = {columns, rows, width, height, gap};
        }
    }
    return best;
}

TileParts TilePartsFor(int width, int height) {
    TileParts parts;
    const int shortSide = std::min(width, height * kShapeWidth / kShapeHeight);
    parts.margin = std::clamp(shortSide / 32, 3, 16);
    parts.portType = std::clamp(height / 9, 10, 40);
    parts.detailType = std::clamp(height / 11, 9, 32);
    const int m = parts.margin;
    const int inner = std::max(0, width - 2 * m);
    const int portLine = parts.portType * 5 / 4;
    const int detailLine = parts.detailType * 5 / 4;
    parts.port = {m, m, inner, portLine};
    parts.counts = {m, height - m - detailLine, inner, detailLine};
    parts.cartridge = {m, parts.counts.y - detailLine, inner, detailLine};
    const int top = parts.port.Bottom() + m / 2;
    const int barHeight = std::max(4, height / 24);
    const int bottom = parts.cartridge.y - m / 2;
    parts.bar = {m, std::max(top, bottom - barHeight), inner, std::min(barHeight, std::max(0, bottom - top))};
    const int middle = std::max(0, parts.bar.y - m / 2 - top);
    parts.wideWords = {m, top, inner, middle};
    // The mark: a square as high as the words' room, at most a quarter of the width.
    const int side = std::min(middle, inner / 4);
    if (side >= 12) {
        parts.mark = {m, top + (middle - side) / 2, side, side};
        parts.words = {m + side + m, top, std::max(0, inner - side - m), middle};
    } else {
        parts.words = parts.wideWords;
    }
    // Two lines of words at most as high as the room; shrunk to fit by the window.
    parts.wordsType = std::max(10, std::min(middle * 2 / 5, height / 4));
    return parts;
}

int FittingType(int largest, int smallest, const std::function<bool(int)>& fits) {
    if (largest <= smallest) return smallest;
    if (fits(largest)) return largest;
    // fits(low) is taken to hold, fits(high) not.
    int low = smallest;
    int high = largest;
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        if (fits(middle)) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}
