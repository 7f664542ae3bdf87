// A file on disk, opened the way the loader needs it: the download image
// read-only with a shared lock; the upload's partial file write-only, new,
// for nobody else until it is complete, with an exclusive lock, and put in
// place of the chosen file in one step. The platform's calls live in File_*.cpp.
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
        CreateNew,   // write-only, a file that must not exist yet; nobody else may open it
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

    // The open file's stamp; false when unknown.
    bool Stamp(FileStamp* stamp) const;

    // Reads up to `count` bytes at `offset`; returns the bytes read (fewer at
    // the end of the file) or -1 on failure.
    int64_t ReadAt(uint64_t offset, uint8_t* buffer, size_t count);
    // Appends all `count` bytes at the current end; false on any failure.
    bool Write(const uint8_t* data, size_t count);
    // Closes the file; false when the close reported a failure (lost data).
    bool Close();
    // A file made with CreateNew, once complete: brings its bytes to the disk,
    // gives it the permissions of the file it replaces (or the usual ones of
    // a new file), closes it and puts it at `path` in one step, replacing a
    // file that is there. False on any failure; the file then stays closed at
    // its own path and whatever was at `path` is untouched.
    bool CommitAs(const std::string& path);

    const std::string& GetFilePath() const { return m_path; }

private:
    CFile(intptr_t fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    intptr_t m_fd;  // the platform's descriptor or handle
    std::string m_path;
};
