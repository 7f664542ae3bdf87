// A file on disk, opened the way the loader needs it: the download image
// read-only with a shared lock; the upload's partial file write-only, for
// nobody else until it is complete, with an exclusive lock, and put in place
// of the chosen file in one step. The platform's calls live in File_*.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

struct FileStatus {
    uint64_t size = 0;
    std::time_t mtime = 0;  // last modification, seconds since 1970 (UTC)
};

// What tells one content of an open file from another: its size and the time
// of its last write, to the finest step the platform keeps (a rename or a
// removal of the file changes neither).
struct FileStamp {
    uint64_t size = 0;
    int64_t written = 0;
    bool operator==(const FileStamp&) const = default;
};

class CFile {
public:
    enum class Mode {
        ReadShared,  // read-only; others may read but our writers can't
        // Write-only and empty: a new file, or one that an earlier run left
        // behind and nobody holds any more, cut to 0 bytes. Nobody else may
        // open it; a file that another run is writing is not taken.
        Partial,
    };

    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens `path`; null when it cannot be opened or locked.
    static std::unique_ptr<CFile> Open(const std::string& path, Mode mode);
    // Size and modification time of the file at `path`; false when unknown.
    static bool GetStatus(const std::string& path, FileStatus* status);
    // Deletes the file at `path`; false when it could not be removed.
    static bool Remove(const std::string& path);
    // Whether a finished partial file could take the name `path`: nothing is
    // there, or a regular file that may be written and replaced (not
    // read-only, not held by a program that forbids it), in a folder that
    // lets us. Asked before an upload starts, so that a target that can never
    // be replaced is refused before the cartridge is read.
    static bool CanReplace(const std::string& path);

    // The open file's stamp; false when unknown.
    bool Stamp(FileStamp* stamp) const;

    // Reads up to `count` bytes at `offset`; returns the bytes read (fewer at
    // the end of the file) or -1 on failure.
    int64_t ReadAt(uint64_t offset, uint8_t* buffer, size_t count);
    // Appends all `count` bytes at the current end; false on any failure.
    bool Write(const uint8_t* data, size_t count);
    // Closes the file; false when the close reported a failure (lost data).
    bool Close();
    // A Partial file, once complete: brings its bytes to the disk, gives it
    // the permissions of the file it replaces (or the usual ones of a new
    // file), puts it at `path` in one step, replacing a file that is there,
    // and closes it. The file at `path` is either replaced whole or left
    // whole. False on any failure: the data then stays, closed, at
    // GetFilePath() (which is `path` when only the last steps failed after
    // the file took its name), and nothing removes it. When the old file could not be
    // put back at `path` after a failed replacement, `oldFileAt` (if given)
    // gets the name it has now; otherwise it is left empty.
    bool CommitAs(const std::string& path, std::string* oldFileAt = nullptr);

    const std::string& GetFilePath() const { return m_path; }

private:
    CFile(intptr_t fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    intptr_t m_fd;  // the platform's descriptor or handle
    std::string m_path;
};
