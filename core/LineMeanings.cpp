/*
 * Says a log line in English and gives failed kinds their report token, both by a switch on the
 * line's kind. EnglishLine builds its sentence from the values stored in the line: its number,
 * text or time. FailureToken looks at the kind alone, so rewording a sentence leaves the tokens as
 * they are. A kind without a case gives an empty result in both.
 */
#include "core/LineMeanings.h"

#include <cinttypes>
#include <cstdio>

#include "core/LogTime.h"
#include "words/Words.h"

namespace {

// The sub-cards' names, indexed by type - 1, as the Chinese lines have them.
constexpr const char* kSubCards[] = {"32Mb sub-card", "64Mb sub-card"};
constexpr const char* kSubCardSizes[] = {"32Mb", "64Mb"};

// Types count from 1: type 2 reads kSubCards[1], "64Mb sub-card". The range check comes first
// because type 0 would wrap around when 1 is taken off; types outside 1 and 2 give an empty name.
const char* SubCard(uint64_t type) {
    return type >= 1 && type <= 2 ? kSubCards[type - 1] : "";
}

std::string Number(uint64_t number) {
    return std::to_string(number);
}

// Upper case without leading zeros or "0x": 255 gives "FF". The largest value takes 16 digits,
// well within the buffer.
std::string Hex(uint64_t number) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIX64, number);
    return text;
}

// Brings its own full stop, so callers add none: 1572864 gives "1572864 bytes, 1.50 MiB."
std::string Size(uint64_t bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%" PRIu64 " bytes, %2.2f MiB.", bytes,
                  static_cast<double>(bytes) / 1048576.0);
    return text;
}

// Uses the time kept in the line, not the clock at the moment of saying it.
std::string When(const LogLine& line) {
    return FormatLogTime(line.time);
}

}  // namespace

std::string EnglishLine(const LogLine& line) {
    using K = LineKind;
    // What the number means depends on the kind: a sub-card type, a port, a yes or no, a count of
    // bytes or an offset. Read it only in the case of its own kind.
    const uint64_t n = line.number;
    switch (line.kind) {
        case K::None: return {};
        case K::CardDataError: return "The box's answer makes no sense!";
        case K::Connected: return "Connected to the downloader box.";
        case K::NoCard: return "No cartridge, or a cartridge that cannot be identified!";
        case K::NotSubCard: return "This cartridge is not a sub-card: it cannot be written!";
        case K::NotUploadable: return "This cartridge is neither a sub-card nor a master card: it cannot be read!";
        case K::SubCard: return Fill("The cartridge is a {1}!", {SubCard(n)});
        case K::SubCardUpload:
            // The size table is indexed directly here, so the range check of SubCard is repeated.
            // Type 1 gives "32Mb sub-card" with file size "32Mb".
            return Fill("The cartridge is a {1}, file size {2}.",
                        {SubCard(n), n >= 1 && n <= 2 ? kSubCardSizes[n - 1] : ""});
        // The number counts units of 8 Mb: 4 is said as "32Mb", in both places of {1}.
        case K::MasterCard: return Fill("The cartridge is a {1}Mb master card! File size {1}Mb!", {Number(n * 8)});
        case K::IdentifyTimeout: return "The box did not answer in time while identifying the cartridge!";
        case K::IdentifyError: return "The transfer failed while identifying the cartridge!";
        case K::NoDeviceOnCom1: return "No device found on port 1!";
        // Any number other than 2 is said as port 1.
        case K::PortOpened: return Fill("Port {1} opened!", {Number(n == 2 ? 2 : 1)});
        case K::Separator: return "--------------------------------------------------";
        case K::DownloadFile: return "Image: " + line.text;
        case K::CannotOpenFile: return "Cannot open this file! Open the file again!";
        case K::FileSize: return "File size: " + Size(n);
        case K::FileDate: return "File date: " + When(line);
        case K::PleaseOpenFile: return "Open an image to write first!";
        case K::EmptyImage: return "The image is empty: nothing to write!";
        // The limit is fixed text, not taken from the line: 65535 blocks of 512 bytes are 33553920
        // bytes. Change both figures together.
        case K::ImageTooLarge: return "The image is too large: over 65535 blocks (33553920 bytes), not written!";
        case K::WorkerNotStarted: return "Cannot start the transfer!";
        case K::CannotSave: return "Cannot save to this file!";
        case K::TransferSeparator: return "<<---------------------------------------------->>";
        case K::UploadTo: return "Reading the cartridge into " + line.text;
        case K::DownloadStart: return "Writing started: " + When(line);
        case K::UploadStart: return "Reading started: " + When(line);
        case K::VerifyStart: return "Verifying started: " + When(line);
        case K::ImageTooLargeForCard:
            return Fill("The image is larger than this cartridge ({1} bytes): not written!", {Number(n)});
        // Here the number is a flag: anything but 0 adds the expected duration.
        case K::Erasing: return n != 0 ? "Erasing the cartridge! About 1 minute!" : "Erasing the cartridge!";
        case K::EraseTimeout: return "The box did not answer in time while erasing!";
        case K::EraseError: return "The transfer failed while erasing!";
        case K::EraseDone: return "Erasing done! Time: " + When(line);
        case K::DownloadTimeout: return "The box did not answer in time while writing!";
        case K::DownloadError: return "The transfer failed while writing!";
        case K::ImageChanged: return "The image has changed! Open the file again!";
        case K::DownloadDone: return "Image written!";
        case K::EndTime: return "Ended: " + When(line);
        case K::UploadTimeout: return "The box did not answer in time while reading!";
        case K::UploadError: return "The transfer failed while reading!";
        case K::UploadDone: return "Cartridge read!";
        case K::CannotRemove: return "Cannot remove the partly read file: " + line.text + "!";
        case K::UploadKeptAt: return "The data read is kept at: " + line.text + "!";
        case K::OldFileAt: return "The old file is now: " + line.text + "!";
        case K::VerifyImageError: return "Cannot read the image while verifying!";
        case K::VerifySame: return "verify: ok (" + Number(n) + " bytes)";
        // The offset appears in decimal and in hex: 4660 reads "offset 4660 (0x1234)".
        case K::VerifyDiffers: return "verify: first difference at offset " + Number(n) + " (0x" + Hex(n) + ")";
        case K::DownloadAborted: return "<<----------------Writing stopped!---------------->>";
        case K::UploadAborted: return "<<----------------Reading stopped!---------------->>";
        case K::VerifyAborted: return "<<----------------Verifying stopped!---------------->>";
    }
    return {};
}

// Tokens say "write" and "read" where the kinds say Download and Upload: DownloadTimeout is
// "write-timeout". They are string literals, so the view returned stays valid after the line is
// gone.
std::string_view FailureToken(LineKind kind) {
    using K = LineKind;
    switch (kind) {
        case K::CardDataError: return "bad-answer";
        case K::NoCard: return "no-cartridge";
        case K::NotSubCard: return "not-child-cartridge";
        case K::NotUploadable: return "not-readable-cartridge";
        case K::IdentifyTimeout: return "identify-timeout";
        case K::IdentifyError: return "identify-error";
        case K::NoDeviceOnCom1: return "no-box";
        case K::CannotOpenFile: return "image-unreadable";
        case K::PleaseOpenFile: return "no-image";
        case K::EmptyImage: return "image-empty";
        case K::ImageTooLarge: return "image-too-large";
        case K::WorkerNotStarted: return "no-transfer-thread";
        case K::CannotSave: return "cannot-save";
        case K::ImageTooLargeForCard: return "image-larger-than-cartridge";
        case K::EraseTimeout: return "erase-timeout";
        case K::EraseError: return "erase-error";
        case K::DownloadTimeout: return "write-timeout";
        case K::DownloadError: return "write-error";
        case K::ImageChanged: return "image-changed";
        case K::UploadTimeout: return "read-timeout";
        case K::UploadError: return "read-error";
        case K::CannotRemove: return "cannot-remove";
        case K::VerifyImageError: return "verify-image-unreadable";
        case K::VerifyDiffers: return "verify-mismatch";
        case K::DownloadAborted: return "write-aborted";
        case K::UploadAborted: return "read-aborted";
        case K::VerifyAborted: return "verify-aborted";
        // Covers the kinds that report progress or success, such as VerifySame. A new failure kind
        // without a case also ends here, with no complaint from the compiler, and the report then
        // shows it as "other".
        default: return {};
    }
}
