// The station windows' words, Qt's and Win32's alike: their labels and
// buttons, the lines above the tiles, their questions and notices. "&"
// marks the letter that Alt takes to the control.
#pragma once

#include "words/Words.h"

// clang-format off
#define CARTLOADER_WINDOW_TEXTS(X) \
    X(Title,          "Cartridge Station",              "卡盒烧录站") \
    X(SimulatedTitle, "{1} (simulated boxes)",          "{1}（模拟下载器）") \
    X(Image,          "&Image",                         "映像(&I)") \
    X(Ports,          "&Ports",                         "端口(&P)") \
    X(FindBoxes,      "&Find boxes",                    "查找下载器(&F)") \
    X(AddPort,        "&Add",                           "添加(&A)") \
    X(NewPort,        "A port to add",                  "要添加的端口") \
    X(NewPortCue,     "rfc2217://host:port, socket://host:port or COMn", \
                      "rfc2217://主机:端口、socket://主机:端口 或 COMn") \
    X(Verify,         "&Verify",                        "校验(&V)") \
    X(Count,          "&Count",                         "数量(&C)") \
    X(Report,         "&Report",                        "报告(&R)") \
    X(Sound,          "S&ound",                         "声音(&O)") \
    X(Start,          "&Start",                         "开始(&S)") \
    X(Stop,           "S&top",                          "停止(&T)") \
    X(ChooseImage,    "Choose the image",               "选择映像") \
    X(ImageFiles,     "Images (*.bin)",                 "映像 (*.bin)") \
    X(AllFiles,       "All files (*.*)",                "所有文件 (*.*)") \
    X(Tiles,          "Boxes",                          "下载器") \
    X(ImageSize,      "{1} MiB ({2} bytes)",            "{1} MiB（{2} 字节）") \
    X(PerHour,        "{1} per hour",                   "每小时 {1} 个") \
    X(VerifyOff,      "no verify",                      "不校验") \
    X(CountOf,        "count {1}",                      "数量 {1}") \
    X(NoCount,        "no count",                       "不限数量") \
    X(ReportTo,       "report {1}",                     "报告 {1}") \
    X(NoReport,       "no report",                      "无报告") \
    X(Searching,      "Asking the ports for boxes…",    "正在询问各端口上的下载器…") \
    X(BoxesAnswer,    "Boxes answer on {1}.",           "下载器在 {1} 上应答。") \
    X(NoBoxAnswered,  "No box answered on any port.",   "没有端口上的下载器应答。") \
    X(CutQuestion,    "Boxes are writing cartridges. Stop them? Each cartridge under way is cut and reported.", \
                      "下载器正在写卡。要停止吗？正在写的每张卡盒都将中断并记入报告。") \
    X(NotAPort,       "not a port: {1}",                "不是端口：{1}") \
    X(BadCount,       "The count is the number of good cartridges to write, or empty for no count.", \
                      "数量是要写好的卡盒数，不限数量则留空。") \
    X(CountReached,   "Count reached: {1} good cartridges. The run has ended.", \
                      "已达数量：{1} 张合格卡盒。运行已结束。") \
    X(RunEnded,       "The run has ended.",             "运行已结束。") \
    X(LinesKept,      "report lines kept: {1}",         "保留的报告行：{1}") \
    X(OtherReport,    "Report to a&nother file…",       "报告改写到其他文件(&N)…") \
    X(ChooseReport,   "Where the report goes",          "报告写到哪里") \
    X(ReportFiles,    "Reports (*.jsonl)",              "报告 (*.jsonl)") \
    X(KeptFromLastRun, \
      "{1} report line(s) of the last run are not written yet ({2}: {3}). Report to another file, " \
      "or wait until the report can be written.", \
      "上次运行有 {1} 行报告尚未写入（{2}：{3}）。请将报告改写到其他文件，或等待报告可以写入。") \
    X(LoseLinesQuestion, \
      "{1} report line(s) are not written yet ({2}: {3}). Close anyway? They are lost.", \
      "有 {1} 行报告尚未写入（{2}：{3}）。仍要关闭吗？这些行将丢失。")
// clang-format on

enum class WindowText { CARTLOADER_WINDOW_TEXTS(CARTLOADER_PHRASE_ID) };

// Words.h only declares the general Catalogue, so this specialisation is what lets Say accept a
// WindowText. Say(WindowText::LinesKept, 3) turns 3 into "3", takes the phrase in the current
// language and has Fill put the value in place of {1}, which gives "report lines kept: 3" in
// English. Values are matched by position: the first goes to {1}, the second to {2}, so a caller
// passes them in the same order for both languages, even where a translation places them
// differently.
template <>
struct Catalogue<WindowText> {
    // Each list entry expands to +1 after the leading 0, so a list of two entries would give 0 +1
    // +1 = 2. The count therefore follows the list when a phrase is added or removed, and being
    // constexpr it can serve as the array bound below.
    static constexpr std::size_t size = 0 CARTLOADER_WINDOW_TEXTS(CARTLOADER_PHRASE_COUNT);
    // Entry n belongs to the enumerator with value n, because the enum and the table expand the
    // same list: Title is 0, SimulatedTitle is 1. Say casts the id to an index without a range
    // check, so an id must be one of the enumerators. The views in each Phrase point at string
    // literals, which last as long as the program; a phrase fetched without values can be kept
    // without copying it.
    static const Phrase phrases[size];
};
