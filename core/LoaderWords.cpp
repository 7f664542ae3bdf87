/*
 * Builds the Chinese text of a log line from its kind and the number, time or text it carries, and
 * passes other languages to EnglishLine. LineText is the centre: TransferOutcome uses it to fill
 * in the words of a failure, and LinePrefix to find what stands before a time. The helpers above
 * it format sizes and cartridge names, which CartridgeName shares, so a cartridge is called the
 * same in the log and elsewhere.
 */
#include "core/LoaderWords.h"

#include <cstdio>

#include "core/LineMeanings.h"
#include "core/LogTime.h"
#include "core/Texts.h"
#include "core/TransferOutcome.h"

namespace {

// Sub-cards, indexed by type - 1.
constexpr const char* kSubCardNames[] = {"32Mb子卡", "64Mb子卡"};
constexpr const char* kSubCardSizeTexts[] = {"32Mb", "64Mb"};
constexpr const char* kMasterCardName = "母卡";  // after its size text

const char* SubCardName(uint64_t type) {
    // Type 1 is index 0 and type 2 index 1; 0, 3 or anything larger gives an empty name instead of
    // reading past the table.
    return type >= 1 && type <= 2 ? kSubCardNames[type - 1] : "";
}

std::string MasterSize(uint64_t mebibytes) {
    char size[32];
    // Mebibytes become megabits: 4 gives "32Mb".
    std::snprintf(size, sizeof size, "%lluMb", static_cast<unsigned long long>(mebibytes * 8));
    return size;
}

std::string Formatted(const char* format, uint64_t number) {
    char line[200];
    // The number is passed twice so that a format may show it once or twice; surplus arguments are
    // ignored. A format must ask for nothing but unsigned long long values, two at most, and text
    // beyond 199 bytes is cut off.
    std::snprintf(line, sizeof line, format, static_cast<unsigned long long>(number),
                  static_cast<unsigned long long>(number));
    return line;
}

std::string SizeLine(uint64_t size) {
    char figures[64];
    // The second figure counts units of 1048576 bytes: 1572864 gives "1572864Byte, 1.50M.".
    std::snprintf(figures, sizeof figures, "%lluByte, %2.2fM.", static_cast<unsigned long long>(size),
                  static_cast<double>(size) / 1048576.0);
    return std::string(text::kFileSize) + figures;
}

}  // namespace

TransferOutcome::TransferOutcome(TransferResult result) : TransferResult(std::move(result)) {
    // `result` has been moved from, so this reads the base's own `failure`. With no failure the
    // line is left unset; otherwise it is the Chinese text, whatever language the operator reads.
    if (failure.kind != LineKind::None) line = LineText(failure);
}

std::string LineText(const LogLine& line) {
    using K = LineKind;
    // What the number means depends on the kind: a sub-card type, mebibytes, bytes, a port or a
    // plain yes or no.
    const uint64_t n = line.number;
    switch (line.kind) {
        case K::None: return {};
        case K::CardDataError: return text::kDataError;
        case K::Connected: return text::kConnected;
        case K::NoCard: return text::kNoCard;
        case K::NotSubCard: return text::kNotSubCard;
        case K::NotUploadable: return text::kNotUploadable;
        case K::SubCard: return std::string(text::kCardTypeIs) + SubCardName(n) + text::kBang;
        case K::SubCardUpload:
            // Type 1 gives the name "32Mb子卡" and the size "32Mb". For an unknown type both are
            // empty and the words around them remain.
            return std::string(text::kCardTypeIs) + SubCardName(n) + "," + text::kFileSizeIs +
                   (n >= 1 && n <= 2 ? kSubCardSizeTexts[n - 1] : "") + ".";
        case K::MasterCard:
            // The size stands on both sides of the middle text: n = 4 writes "32Mb" twice.
            return std::string(text::kCardTypeIs) + MasterSize(n) + text::kMasterCardSize + MasterSize(n) +
                   text::kBang;
        case K::IdentifyTimeout: return text::kIdentifyTimeout;
        case K::IdentifyError: return text::kIdentifyError;
        case K::NoDeviceOnCom1: return text::kNoDeviceOnCom1;
        // Only 2 selects the COM2 line; every other number reads as COM1.
        case K::PortOpened: return n == 2 ? text::kCom2Opened : text::kCom1Opened;
        case K::Separator: return text::kSeparator;
        case K::DownloadFile: return text::kDownloadFile + line.text;
        case K::CannotOpenFile: return text::kCannotOpenFile;
        case K::FileSize: return SizeLine(n);
        case K::FileDate: return text::kFileDate + FormatLogTime(line.time);
        case K::PleaseOpenFile: return text::kPleaseOpenFile;
        case K::EmptyImage: return text::kEmptyImage;
        case K::ImageTooLarge: return text::kImageTooLarge;
        case K::WorkerNotStarted: return text::kWorkerNotStarted;
        case K::CannotSave: return text::kCannotSave;
        case K::TransferSeparator: return text::kTransferSeparator;
        case K::UploadTo: return text::kUploadTo + line.text;
        case K::DownloadStart: return text::kDownloadStart + FormatLogTime(line.time);
        case K::UploadStart: return text::kUploadStart + FormatLogTime(line.time);
        case K::VerifyStart: return text::kVerifyStart + FormatLogTime(line.time);
        case K::ImageTooLargeForCard: return Formatted(text::kImageTooLargeForCard, n);
        // Here the number is a flag: anything but 0 adds the one-minute notice.
        case K::Erasing: return n != 0 ? std::string(text::kErasing) + text::kAboutOneMinute : text::kErasing;
        case K::EraseTimeout: return text::kEraseTimeout;
        case K::EraseError: return text::kEraseError;
        case K::EraseDone: return std::string(text::kEraseDone) + text::kTime + FormatLogTime(line.time);
        case K::DownloadTimeout: return text::kDownloadTimeout;
        case K::DownloadError: return text::kDownloadError;
        case K::ImageChanged: return text::kImageChanged;
        case K::DownloadDone: return text::kDownloadDone;
        case K::EndTime: return text::kEndTime + FormatLogTime(line.time);
        case K::UploadTimeout: return text::kUploadTimeout;
        case K::UploadError: return text::kUploadError;
        case K::UploadDone: return text::kUploadDone;
        case K::CannotRemove: return text::kCannotRemove + line.text + text::kBang;
        case K::UploadKeptAt: return text::kUploadKeptAt + line.text + text::kBang;
        case K::OldFileAt: return text::kOldFileAt + line.text + text::kBang;
        case K::VerifyImageError: return text::kVerifyImageError;
        case K::VerifySame: return Formatted(text::kVerifySame, n);
        case K::VerifyDiffers: return Formatted(text::kVerifyDiffers, n);
        case K::DownloadAborted: return text::kDownloadAborted;
        case K::UploadAborted: return text::kUploadAborted;
        case K::VerifyAborted: return text::kVerifyAborted;
    }
    // Reached only by a value that is none of the kinds above; it gives an empty line, as None
    // does.
    return {};
}

std::string LineText(const LogLine& line, Language language) {
    return language == Language::Chinese ? LineText(line) : EnglishLine(line);
}

std::string CartridgeName(const CardJudgement& judgement) {
    // The master size is tested first, so it decides the name when both values are present.
    if (judgement.masterMiB) return MasterSize(*judgement.masterMiB) + kMasterCardName;
    // The cast would turn a negative type into a huge number, which SubCardName answers with an
    // empty name.
    if (judgement.cardType) return SubCardName(static_cast<uint64_t>(*judgement.cardType));
    return {};
}

std::string LinePrefix(LineKind kind) {
    // Makes a sample line and takes off its end if that equals the stamp for time 0, which relies
    // on LineOf leaving the time at 0. A file date line is thus cut back to its label, while a
    // kind without a time keeps its whole text.
    std::string words = LineText(LineOf(kind));
    const std::string stamp = FormatLogTime(0);
    if (!stamp.empty() && words.ends_with(stamp)) words.resize(words.size() - stamp.size());
    return words;
}
