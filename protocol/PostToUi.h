// How work on a thread of its own (the search for boxes, the station's
// boxes) hands what it has to say to a front end: a function that runs a
// function on the front end's UI thread, after those posted before it. The
// Qt windows queue it to their object, the Win32 windows to their message
// queue, the command line to its CUiLoop.
#pragma once

#include <functional>

using PostToUi = std::function<void(std::function<void()>)>;
