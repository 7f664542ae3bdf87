// The loader's words: every log line made from its kind and values, the
// cartridge's name, the boxes of a port that does not open. The one place
// where what the engines say becomes text.
#pragma once

#include <string>

#include "protocol/CardJudgement.h"
#include "protocol/LogLine.h"
#include "words/Language.h"

// The line as the log shows it, without its CR LF.
std::string LineText(const LogLine& line);
// The line for an operator who reads `language`: in Chinese the log's own
// line, in English what it means (LineMeanings.h).
std::string LineText(const LogLine& line, Language language);
// "32Mb子卡", "32Mb母卡", or empty when the answer names no cartridge.
std::string CartridgeName(const CardJudgement& judgement);
// What every line of `kind` starts with, before its time (for whoever reads
// the log back from another program's output).
std::string LinePrefix(LineKind kind);
