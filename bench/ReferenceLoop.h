// The least a download can do on the wire: the same frames and replies as the
// controller's download, with raw write()+tcdrain() and poll()+read() on the
// line and nothing else (no controller, no threads, no files).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct ReferenceResult {
    bool ok = false;
    double seconds = 0;  // from the first frame until the closing frame has gone out
    std::string error;
};

// Sends 81 00, 84 00 N, one 88 20 frame per block of `image`, 89 20 with
// block 0 and 88 00 to the box on `slavePath`, reading each 2-byte reply.
ReferenceResult RunReferenceDownload(const std::string& slavePath,
                                     const std::vector<uint8_t>& image);

}  // namespace bench
