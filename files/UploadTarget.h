// The upload target: the data goes into a partial file next to the chosen
// path, which takes the chosen name only once the cartridge has been read
// whole; a failed upload removes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "files/File.h"

class CUploadTarget {
public:
    // Creates "<path>.part" for an upload into `path`; false when the file
    // at `path` could never be replaced (read-only, held by another program)
    // or the partial file cannot be made.
    bool Create(const std::string& path);
    bool IsOpen() const { return m_file != nullptr; }
    bool Write(const uint8_t* data, size_t count);
    // The data, complete, takes the chosen name. False when it did not: the
    // data stays at `keptAt`, and `oldFileAt` names where the file that was
    // at the chosen path is now when it could not go back (else empty).
    bool Commit(std::string* keptAt, std::string* oldFileAt);
    // Closes and removes the partial file; false with its path in `path`
    // when it could not be removed.
    bool Discard(std::string* path);

private:
    std::unique_ptr<CFile> m_file;
    std::string m_path;  // the chosen path
};
