// The station's words: the states and counts of its boxes, the same in the
// terminal and in both station windows; the header and totals; what the
// station says about the whole run.
#pragma once

#include "words/Words.h"

// clang-format off
#define CARTLOADER_STATION_TEXTS(X) \
    X(Starting,      "starting",                  "正在启动") \
    X(PutIn,         "put in",                    "请插卡") \
    X(Writing,       "writing",                   "正在写入") \
    X(Verifying,     "verifying",                 "正在校验") \
    X(TakeOut,       "take out",                  "请取卡") \
    X(NoAnswer,      "no answer",                 "下载器无应答") \
    X(Unplugged,     "unplugged",                 "下载器已拔出") \
    X(CountReached,  "count reached, not written", "已达数量，未写入") \
    X(WaitingForReport, "waiting for the report, not written yet", "等待报告，尚未写入") \
    X(ImageChanged,  "image changed",             "映像已改变") \
    X(Failed,        "failed",                    "失败") \
    X(Stopped,       "stopped",                   "已停止") \
    X(WasInterrupted, "interrupted",              "已中断") \
    X(Counts,        "{1} good, {2} failed",      "合格 {1}，失败 {2}") \
    X(NotWritten,    "{1} not written",           "未写入 {1}") \
    X(Interrupted,   "{1} interrupted",           "中断 {1}") \
    X(ListComma,     ", ",                        "，") \
    X(Summary,       "summary:",                  "汇总：") \
    X(Total,         "total",                     "合计") \
    X(CannotOpen,    "cannot open {1}: {2}",      "无法打开 {1}：{2}") \
    X(CannotReadImage, "cannot read image {1}",   "无法读取映像 {1}") \
    X(NoPortChecked, "no port is checked: check the ports of the boxes to use", \
                     "没有勾选串口：请勾选要使用的下载器所在的串口") \
    X(CannotWriteReport, "cannot write the report {1}: {2}", "无法写入报告 {1}：{2}") \
    X(ReportHeld, \
      "cannot write the report {1}: {2}. Its lines are kept in order and written as soon as it can " \
      "be written; no new cartridge is started until then", \
      "无法写入报告 {1}：{2}。报告行按顺序保留，一旦可以写入就写入；在此之前不开始新的卡盒") \
    X(ReportWrittenAgain, "the report {1} is written again: {2} kept line(s) went in, in order", \
                          "报告 {1} 已可写入：保留的 {2} 行已按顺序写入") \
    X(ReportReplaced, \
      "the report {1} was removed or cut while the station ran: the lines before are not in it, " \
      "the lines from now on are", \
      "报告 {1} 在工位运行时被删除或截短：之前的行不在其中，此后的行照常写入") \
    X(ReportMended, \
      "the report {1} ended in a torn line of {2} bytes (left by a crash or another program): " \
      "it is cut back to its last whole line", \
      "报告 {1} 以一行 {2} 字节的残缺内容结尾（由崩溃或其他程序留下）：已截回到最后一个完整的行") \
    X(UnwrittenLines, \
      "{1} report line(s) could not be written to {2} ({3}); they follow on standard output, in order", \
      "有 {1} 行报告无法写入 {2}（{3}）；它们按顺序列在标准输出上") \
    X(ImageChangedSinceStart, \
      "the image {1} has changed since the station started: no new cartridge is started", \
      "映像 {1} 在工位启动后已改变：不再开始新的卡盒")
// clang-format on

enum class StationText { CARTLOADER_STATION_TEXTS(CARTLOADER_PHRASE_ID) };

// Some identifiers are close but not interchangeable: WasInterrupted is a bare state word, while
// Interrupted is a count that needs {1}; ImageChanged is the short state, and
// ImageChangedSinceStart the full message with the image's path. With the wrong one, a number or a
// path is lost or a placeholder is left without its value.
template <>
struct Catalogue<StationText> {
    // Adding or removing a row changes this by itself, together with the enum and the table, so
    // the three cannot drift apart.
    static constexpr std::size_t size = 0 CARTLOADER_STATION_TEXTS(CARTLOADER_PHRASE_COUNT);
    // Each message keeps its numbers in both languages: in ReportWrittenAgain {1} is the report
    // and {2} the count of kept lines. ListComma is a phrase of its own because the separator
    // differs too: a comma and a space in English, a full-width comma alone in Chinese, so lists
    // of counts should be joined with it and not with a fixed ", ".
    static const Phrase phrases[size];
};
