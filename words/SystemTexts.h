// What the program tells the system for the operator to read: why sleep,
// log-off or shutdown waits (the desktop's log-off dialog and Windows' list
// of programs that hold up a shutdown show it).
#pragma once

#include "words/Words.h"

// clang-format off
#define CARTLOADER_SYSTEM_TEXTS(X) \
    X(TransferUnderway, "a cartridge is being written or read", "正在写入或读取卡盒") \
    X(StationWriting,   "a production station is writing cartridges", "生产工位正在写卡盒") \
    X(CliStopsFirst,    "cartloader-cli is writing or reading a cartridge; it stops the transfer first.", \
                        "cartloader-cli 正在写入或读取卡盒，它会先停止传输。")
// clang-format on

enum class SystemText { CARTLOADER_SYSTEM_TEXTS(CARTLOADER_PHRASE_ID) };

template <>
struct Catalogue<SystemText> {
    static constexpr std::size_t size = 0 CARTLOADER_SYSTEM_TEXTS(CARTLOADER_PHRASE_COUNT);
    static const Phrase phrases[size];
};
