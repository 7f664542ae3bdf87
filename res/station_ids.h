// The control numbers of the station window (cartloader-station.exe), for the
// window and for the tests that drive it from another process.
#pragma once

namespace station_ids {

// The window's class: how a driver finds it among the program's windows.
inline constexpr const wchar_t* kWindowClass = L"CartloaderStation";

// The set-up.
inline constexpr int kImage = 3001;        // the image's path (edit)
inline constexpr int kChooseImage = 3002;  // "…": the open chooser
inline constexpr int kPorts = 3003;        // list view with check boxes, one port a row
inline constexpr int kFindBoxes = 3004;
inline constexpr int kVerify = 3005;       // check box
inline constexpr int kCount = 3006;        // edit: empty for no count
inline constexpr int kReport = 3007;       // edit: empty for the default beside the image
inline constexpr int kSound = 3008;        // check box
inline constexpr int kStart = 3009;
inline constexpr int kStop = 3010;
inline constexpr int kNewPort = 3011;      // edit under the list: a port to add by hand
inline constexpr int kAddPort = 3012;      // "Add": the port typed in, checked (so does Enter in it)

// Above the tiles.
inline constexpr int kImageLine = 3101;
inline constexpr int kTotalsLine = 3102;
inline constexpr int kNoticeLine = 3103;
// Beside the notice, only while report lines are held: the save chooser for
// another report file.
inline constexpr int kOtherReport = 3104;

// Tile i (from 0) of the run: its text is its lines joined by "\n": the
// port, the state's words, the cartridge and the counts.
inline constexpr int kFirstTile = 3200;

}  // namespace station_ids
