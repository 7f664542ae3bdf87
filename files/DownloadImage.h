// The download image: opened read-only with a shared lock, read block by block
// into a frame's payload, and watched for another program changing it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "files/File.h"
#include "files/ReadAhead.h"

class CDownloadImage {
public:
    enum class OpenResult {
        Opened,
        NoStatus,    // the file's status cannot be read: the image open before stays
        CannotOpen,  // it has a status but does not open: no image is open now
    };

    // Opens `path` in place of the image open before; `status` gets the
    // file's size and date when they could be read.
    OpenResult Open(const std::string& path, FileStatus* status);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }
    // The size the image had when it was chosen.
    uint64_t Size() const { return m_size; }

    // Copies the `count` bytes at `offset` into `out`, from a run of the
    // image read ahead unless `fresh` asks for the disk. False when they
    // cannot be read or the file is no longer the image that was chosen.
    bool ReadBlock(uint64_t offset, uint8_t* out, size_t count, bool fresh);
    // Reads `count` bytes at `offset`; the bytes read, or -1.
    int64_t ReadAt(uint64_t offset, uint8_t* buffer, size_t count) const;
    // Another program cut, grew or rewrote the open image. Any thread.
    bool Changed() const;

private:
    std::unique_ptr<CFile> m_file;
    uint64_t m_size = 0;
    FileStamp m_stamp;   // the image as it was chosen; a download sends only that
    CReadAhead m_run;    // runs of the image read ahead (the download's worker only)
};
