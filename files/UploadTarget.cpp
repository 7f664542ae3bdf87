// The upload target: chosen and created by OnUpload before the transfer starts.
#include <string>

#include "app/LoaderDlg.h"
#include "app/Texts.h"

namespace {

FileChooser TargetChooser() {
    return {text::kSaveChooserTitle,
            "",
            {{text::kBinFilter, text::kBinPattern}, {text::kAllFilter, text::kAllPattern}}};
}

}  // namespace

void CLoaderDlg::OnUpload() {
    JoinWorker();
    const std::optional<std::string> path = m_view.ChooseSaveFile(TargetChooser());
    if (!path) return;
    m_pUploadFile = CFile::Open(*path, CFile::Mode::CreateExclusive);
    if (!m_pUploadFile) {
        m_mode.store(MODE_IDLE);
        AddLogLine(text::kCannotSave);
        AppendLog({});
        return;
    }
    StartUpload(*path);
}
