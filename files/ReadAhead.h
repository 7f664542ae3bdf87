// Hands out an open file's bytes from runs of many blocks read at once, so
// that a download reads the disk once a run rather than once a block. The
// bytes of a run are those the file held when the run was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFile;

class CReadAhead {
public:
    // Bytes read in one run (64 blocks of 512 bytes); held for the object's life.
    static constexpr size_t RUN_SIZE = 32 * 1024;

    CReadAhead() : m_run(RUN_SIZE) {}

    // Copies `count` bytes at `offset` of `file`, which holds `fileSize` bytes,
    // into `out`. They come from the run held when it covers them all and
    // `fresh` is false; otherwise a new run is read from `offset` on, as far
    // as RUN_SIZE and `fileSize` allow. False when that run's read fails or
    // comes back short (the file is shorter than `fileSize`).
    bool Copy(CFile& file, uint64_t fileSize, uint64_t offset, uint8_t* out, size_t count,
              bool fresh);
    // Forgets the run held (another file is coming).
    void Forget() { m_length = 0; }

private:
    std::vector<uint8_t> m_run;
    uint64_t m_start = 0;   // the run's offset in the file
    size_t m_length = 0;    // bytes of the run held; 0: none
};
