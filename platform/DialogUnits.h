// Dialog units to pixels, as a dialog template's font defines them: a
// horizontal unit is a quarter of the font's average character width, a
// vertical unit an eighth of its height.
#pragma once

#include <QFont>
#include <QRect>

struct DialogBaseUnits {
    int cx = 0;  // average character width, pixels
    int cy = 0;  // character height, pixels
};

// The average width is taken the classic way: the width of the 52 letters
// "A".."Z", "a".."z" divided by 52, rounded.
DialogBaseUnits BaseUnitsOf(const QFont& font);

int DluToPixelsX(const DialogBaseUnits& units, int x);
int DluToPixelsY(const DialogBaseUnits& units, int y);

// Position and size are converted each on its own, so controls of one size
// in the template are of one size on the screen.
QRect DluToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy);
