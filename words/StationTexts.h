// The station's words: the states and counts of its boxes, the same in the
// terminal and in both station windows.
#pragma once

#include "words/Words.h"

// clang-format off
#define CARTLOADER_STATION_TEXTS(X) \
    X(Starting,      "starting",                  "正在启动") \
    X(PutIn,         "put in",                    "请插卡") \
    X(Writing,       "writing",                   "正在写入") \
    X(Verifying,     "verifying",                 "正在校验") \
    X(TakeOutGood,   "take out, good",            "请取卡，合格") \
    X(TakeOutFailed, "take out, failed",          "请取卡，失败") \
    X(NoAnswer,      "no answer",                 "下载器无应答") \
    X(Unplugged,     "unplugged",                 "下载器已拔出") \
    X(CountReached,  "count reached, not written", "已达数量，未写入") \
    X(ImageChanged,  "image changed",             "映像已改变") \
    X(Failed,        "failed",                    "失败") \
    X(Stopped,       "stopped",                   "已停止") \
    X(Counts,        "{1} good, {2} failed",      "合格 {1}，失败 {2}") \
    X(NotWritten,    "{1} not written",           "未写入 {1}") \
    X(Interrupted,   "{1} interrupted",           "中断 {1}")
// clang-format on

enum class StationText { CARTLOADER_STATION_TEXTS(CARTLOADER_PHRASE_ID) };

template <>
struct Catalogue<StationText> {
    static constexpr std::size_t size = 0 CARTLOADER_STATION_TEXTS(CARTLOADER_PHRASE_COUNT);
    static const Phrase phrases[size];
};
