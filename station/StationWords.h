// The words of the station's states and counts, the same in the terminal and
// in the station window, in the operator's language (CurrentLanguage()):
// "put in", "writing 37 %", "take out ✓", "3 good, 1 failed"; "请插卡",
// "正在写入 37 %", "请取卡 ✓", "合格 3，失败 1".
#pragma once

#include <string>

#include "station/StationEvents.h"

// What a state's mark says: the cartridge is good, or something is wrong.
enum class StateMark { None, Good, Bad };
StateMark StateMarkOf(BoxPhase phase);

// The state without its mark or reason: "take out", "writing 37 %" (with
// the percentage while writing or verifying, when `percent`).
std::string StateWords(const BoxStatus& status, bool percent);
// Why, where the state has a reason: in Chinese the log's own line, in
// English its meaning; empty otherwise.
std::string ReasonWords(const BoxStatus& status);
// All of it, with the mark as ✓ or ✗: "take out ✗ <reason>".
std::string StatusText(const BoxStatus& status, bool percent);
std::string CountsText(const BoxCounts& counts);
// What the report's news says to the operator, with the file's path.
std::string ReportNewsText(const ReportNews& news);
