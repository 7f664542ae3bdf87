// A new file takes the place of an old one in steps that each leave a whole
// file under a known name: first a plain move, which cannot replace anything
// and so never races with a file that appears; when a file is there,
// ReplaceFileW with a backup name, so that a replacement that stops half-way
// (ERROR_UNABLE_TO_MOVE_REPLACEMENT, ..._2) leaves the old file under one
// of two names we know and the new one under its own. A file held for a
// moment by someone else is waited for (kBusyRetries).
#include "files/PutInPlace_win.h"

namespace {

// The backup's name: one that is free now, so that ReplaceFileW overwrites
// nothing of the operator's.
std::wstring FreeBackupName(const std::wstring& from, const PlaceCalls& calls) {
    for (int n = 1; n <= 9; ++n) {
        const std::wstring name = from + L".old" + (n > 1 ? std::to_wstring(n) : std::wstring());
        if (!calls.exists(name)) return name;
    }
    return {};
}

// Errors of a file that someone else holds for a moment. Each leaves both
// files under their own names (ReplaceFileW's 1175 says so too).
bool Busy(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

}  // namespace

PlaceCalls SystemPlaceCalls() {
    PlaceCalls calls;
    calls.move = [](const std::wstring& from, const std::wstring& to) -> DWORD {
        return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : GetLastError();
    };
    calls.replace = [](const std::wstring& replaced, const std::wstring& replacement,
                       const std::wstring& backup) -> DWORD {
        // Windows refuses to replace a folder; wine would move it aside.
        const DWORD attributes = GetFileAttributesW(replaced.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return ERROR_ACCESS_DENIED;
        }
        return ReplaceFileW(replaced.c_str(), replacement.c_str(),
                            backup.empty() ? nullptr : backup.c_str(),
                            REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                   ? 0
                   : GetLastError();
    };
    calls.exists = [](const std::wstring& path) {
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    calls.remove = [](const std::wstring& path) { return DeleteFileW(path.c_str()) != 0; };
    calls.wait = [](DWORD milliseconds) { Sleep(milliseconds); };
    return calls;
}

PlaceResult PutInPlace(const std::wstring& from, const std::wstring& to, const PlaceCalls& calls) {
    PlaceResult result;
    // One budget of pauses for the whole commit.
    int retries = kBusyRetries;
    const auto retry = [&](DWORD error) {
        if (!Busy(error) || retries == 0) return false;
        --retries;
        calls.wait(kBusyRetryMs);
        return true;
    };
    // Each round ends when the new file is in place, or when the old one is
    // back (or never left) and the new one cannot go there; a file at `to`
    // that comes and goes between our steps costs a round.
    for (int round = 0; round < 4; ++round) {
        DWORD moved = calls.move(from, to);
        while (moved != 0 && retry(moved)) moved = calls.move(from, to);
        if (moved == 0) {
            result.placed = true;
            return result;
        }
        if (moved != ERROR_ALREADY_EXISTS && moved != ERROR_FILE_EXISTS) return result;

        std::wstring backup = FreeBackupName(from, calls);
        DWORD replaced = calls.replace(to, from, backup);
        while (replaced != 0 && retry(replaced)) {
            backup = FreeBackupName(from, calls);
            replaced = calls.replace(to, from, backup);
        }
        if (replaced == 0) {
            // The old file's copy is not needed any more; left there, it is
            // only a file too many.
            if (!backup.empty()) calls.remove(backup);
            result.placed = true;
            return result;
        }
        if (!calls.exists(from)) return result;  // nothing left to place (should not happen)
        // The old file went to the backup name and the new one did not
        // follow (..._2, or a replacement that stopped after its first
        // step): the old one goes back; if that fails, the log names it.
        if (!backup.empty() && !calls.exists(to) && calls.exists(backup)) {
            if (calls.move(backup, to) != 0) {
                result.oldFileAt = backup;
                return result;
            }
        }
        // Still a file at `to`: it cannot be replaced now. None: it went away
        // (or the replacement removed it without a backup), and the next
        // round's plain move can take the name.
        if (calls.exists(to)) return result;
    }
    return result;
}
