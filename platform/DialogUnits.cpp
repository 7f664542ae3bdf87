/*
 * Measures a font once into base units, then scales template coordinates by them.
 */
#include "platform/DialogUnits.h"

#include <QFontMetrics>
#include <QString>

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
    // The product is widened first, so it cannot overflow an int.
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    // 50 units at cx 7 give (350 + 2) / 4 = 88, and -50 gives -88.
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Halving last rounds the average: 390 pixels give 15 per letter pair, then 16 / 2 = 8.
    return DialogBaseUnits{(alphabet / 26 + 1) / 2, metrics.height()};
}

int DluToPixelsX(const DialogBaseUnits& units, int x) {
    return MulDiv(x, units.cx, 4);
}

int DluToPixelsY(const DialogBaseUnits& units, int y) {
    return MulDiv(y, units.cy, 8);
}

QRect DluToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy) {
    return {DluToPixelsX(units, x), DluToPixelsY(units, y), DluToPixelsX(units, cx),
            DluToPixelsY(units, cy)};
}
