// What the loader has to tell the operator, as a kind with its values: the
// log's lines without their words. The words are made from these in one place
// (core/LoaderWords.h), so that the transfers, the files and the ports carry
// none.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

enum class LineKind : uint8_t {
    None,  // nothing to say (an outcome that did not fail)

    // The answer to the first command of an exchange.
    CardDataError,    // not an answer to a first command at all
    Connected,        // A0
    NoCard,           // no cartridge, or one that cannot be identified
    NotSubCard,       // A1 with an error: not a cartridge to download to
    NotUploadable,    // A2 with an error: not a cartridge to upload from
    SubCard,          // number: the sub-card's type (1 or 2)
    SubCardUpload,    // number: the sub-card's type; the upload also names its size
    MasterCard,       // number: its size in MiB
    IdentifyTimeout,  // no whole answer in time
    IdentifyError,    // the read failed
    NoDeviceOnCom1,   // the connect probe had no answer

    // The port.
    PortOpened,  // number: the button, 1 or 2

    // The download image.
    Separator,
    DownloadFile,    // text: the path
    CannotOpenFile,
    FileSize,        // number: bytes
    FileDate,        // time: its last change

    // A transfer that does not start.
    PleaseOpenFile,
    EmptyImage,
    ImageTooLarge,
    WorkerNotStarted,
    CannotSave,

    // A transfer's start.
    TransferSeparator,
    UploadTo,       // text: the path
    DownloadStart,  // time
    UploadStart,    // time
    VerifyStart,    // time

    // The download.
    ImageTooLargeForCard,  // number: the cartridge's capacity in bytes
    Erasing,               // number: 1 when it takes about a minute
    EraseTimeout,
    EraseError,
    EraseDone,  // time
    DownloadTimeout,
    DownloadError,
    ImageChanged,
    DownloadDone,
    EndTime,  // time

    // The upload.
    UploadTimeout,
    UploadError,
    UploadDone,
    CannotRemove,  // text: the partial file
    UploadKeptAt,  // text: where the data is
    OldFileAt,     // text: where the old file is

    // The read-back.
    VerifyImageError,
    VerifySame,     // number: the bytes compared
    VerifyDiffers,  // number: the offset of the first difference

    // A transfer's abnormal end.
    DownloadAborted,
    UploadAborted,
    VerifyAborted,
};

struct LogLine {
    LineKind kind = LineKind::None;
    uint64_t number = 0;
    std::time_t time = 0;
    std::string text;

    bool operator==(const LogLine&) const = default;
};

inline LogLine LineOf(LineKind kind, uint64_t number = 0) {
    return LogLine{kind, number, 0, {}};
}
inline LogLine TimedLine(LineKind kind) {
    return LogLine{kind, 0, std::time(nullptr), {}};
}
inline LogLine PathLine(LineKind kind, std::string path) {
    return LogLine{kind, 0, 0, std::move(path)};
}
