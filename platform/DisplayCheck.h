// Whether a window can be shown at all: without a display Qt would abort with
// a message few can act on.
#pragma once

// True on X11/Wayland systems when no display and no Qt platform is set.
bool DisplayMissing();
