/*
 * Plays the download exchange directly on a terminal device and times it, as a floor to compare
 * the controller with. RunReferenceDownload sets the line raw, then alternates WriteAll and
 * ReadReply in strict lockstep; the first failure skips the remaining steps.
 */
#include "bench/ReferenceLoop.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "bench/BenchUtil.h"

namespace bench {

namespace {

constexpr size_t kFrame = size_t{kBlock} + 4;
constexpr int kReplyTimeoutMs = 800;

// Handles short writes and signals, then waits in tcdrain until the output has left, so that a
// frame is finished before its reply is awaited.
bool WriteAll(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t n = write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    while (tcdrain(fd) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool ReadReply(int fd, uint8_t code) {
    std::array<uint8_t, 2> reply{};
    size_t got = 0;
    pollfd p{fd, POLLIN, 0};
    while (got < reply.size()) {
        // The 800 ms apply to each wait, not to the whole reply: two bytes arriving apart may take
        // nearly twice that.
        const int ready = poll(&p, 1, kReplyTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = read(fd, reply.data() + got, reply.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    // The second byte must be 0, except after A1, where any value passes.
    return reply[0] == code && (code == 0xA1 || reply[1] == 0);
}

}  // namespace

ReferenceResult RunReferenceDownload(const std::string& slavePath,
                                     const std::vector<uint8_t>& image) {
    ReferenceResult result;
    const int fd = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (fd < 0 || tcgetattr(fd, &tio) != 0) {
        result.error = "cannot open " + slavePath + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        return result;
    }
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    tcsetattr(fd, TCSANOW, &tio);
    // Drops bytes left from earlier use, which would otherwise be read as the first reply.
    tcflush(fd, TCIOFLUSH);

    // Rounds up: 1000 bytes make 2 blocks.
    const size_t blocks = (image.size() + kBlock - 1) / kBlock;
    std::array<uint8_t, kFrame> frame{};
    const auto block = [&](uint8_t command, size_t n) {
        frame[0] = command;
        // The size goes out in units of 16 bytes: 512 / 16 = 32, the 20 in 88 20.
        frame[1] = kBlock / 16;
        const size_t offset = n * kBlock;
        std::memcpy(frame.data() + 2, image.data() + offset,
                    std::min<size_t>(kBlock, image.size() - offset));
        return WriteAll(fd, frame.data(), frame.size());
    };

    const auto start = Clock::now();
    const uint8_t begin[] = {0x81, 0x00};
    // The block count is sent low byte first: 512 blocks are 00 02.
    const uint8_t erase[] = {0x84, 0x00, static_cast<uint8_t>(blocks & 0xFF),
                             static_cast<uint8_t>((blocks >> 8) & 0xFF)};
    const uint8_t closing[] = {0x88, 0x00};
    bool ok = WriteAll(fd, begin, sizeof begin) && ReadReply(fd, 0xA1) &&
              WriteAll(fd, erase, sizeof erase) && ReadReply(fd, 0xA4);
    for (size_t n = 0; ok && n < blocks; ++n) ok = block(0x88, n) && ReadReply(fd, 0xA8);
    ok = ok && block(0x89, 0) && ReadReply(fd, 0xA9) && WriteAll(fd, closing, sizeof closing);
    result.seconds = SecondsBetween(start, Clock::now());
    result.ok = ok;
    if (!ok) result.error = "the reference exchange failed";
    close(fd);
    return result;
}

}  // namespace bench
