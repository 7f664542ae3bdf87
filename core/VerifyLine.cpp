/*
 * Words a completed read-back: a first difference, even at offset 0, selects the differing line,
 * otherwise the compared count.
 */
#include "core/VerifyLine.h"

#include "core/LoaderWords.h"

std::string VerifyLine(const TransferOutcome& outcome) {
    const LogLine line = outcome.firstDifference ? LineOf(LineKind::VerifyDiffers, *outcome.firstDifference)
                                                 : LineOf(LineKind::VerifySame, outcome.compared);
    return LineText(line, CurrentLanguage());
}
