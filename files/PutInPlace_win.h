// Putting a finished file in place of another on Win32, so that the file that
// is there is either replaced whole or left whole and the new data is never
// lost. The system's calls come in through `PlaceCalls`, so that a test can
// stand in for failures that only a real disk shows (a virus scanner holding
// the new file at the wrong moment).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

struct PlaceCalls {
    // Each returns 0 on success or the system's error code.
    // MoveFileExW without MOVEFILE_REPLACE_EXISTING: atomic where `to` is free.
    std::function<DWORD(const std::wstring& from, const std::wstring& to)> move;
    // ReplaceFileW, keeping the replaced file under `backup`.
    std::function<DWORD(const std::wstring& replaced, const std::wstring& replacement,
                        const std::wstring& backup)>
        replace;
    std::function<bool(const std::wstring& path)> exists;
    std::function<bool(const std::wstring& path)> remove;
    // Sleep: the pause before a step that met a busy file is tried again.
    std::function<void(DWORD milliseconds)> wait;
};

// A step that meets a file held for a moment (a virus scanner, the indexer,
// a sync client: sharing violation, access denied) is tried again after
// kBusyRetryMs, up to kBusyRetries times in all, about two seconds, before the
// commit gives up.
inline constexpr DWORD kBusyRetryMs = 100;
inline constexpr int kBusyRetries = 20;

// The system's own calls.
PlaceCalls SystemPlaceCalls();

struct PlaceResult {
    bool placed = false;
    // After a failure: where the old file is when it could not be put back
    // under its own name; empty when it is there (or there was none).
    std::wstring oldFileAt;
};

// Puts the closed file `from` at `to`. On failure `from` still holds the data.
PlaceResult PutInPlace(const std::wstring& from, const std::wstring& to, const PlaceCalls& calls);
