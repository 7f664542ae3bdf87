// The upload target: chosen by OnUpload, which creates the partial file that
// the transfer writes before it starts.
#include <string>

#include "app/LoaderDlg.h"
#include "app/Texts.h"

namespace {

FileChooser TargetChooser() {
    return {"",
            {{text::kBinFilter, text::kBinPattern}, {text::kAllFilter, text::kAllPattern}}};
}

// The upload goes into a new file next to the chosen one, "card.bin.part",
// so that a file already at the chosen path stays whole until the cartridge
// has been read completely. A "card.bin.part" that a killed run left behind
// is used again; one that another run is still writing is not taken.
std::unique_ptr<CFile> CreatePartialFile(const std::string& path) {
    return CFile::Open(path + ".part", CFile::Mode::Partial);
}

}  // namespace

void CLoaderDlg::OnUpload() {
    if (!ReopenLostPort()) return;
    const std::optional<std::string> path = m_view.ChooseSaveFile(TargetChooser());
    if (!path) return;
    UploadTo(*path);
}

void CLoaderDlg::UploadTo(const std::string& path) {
    if (!ReopenLostPort()) return;
    // A file that could never take the data (read-only, held by another
    // program) is refused now rather than after the whole cartridge.
    m_pUploadFile = CFile::CanReplace(path) ? CreatePartialFile(path) : nullptr;
    if (!m_pUploadFile) {
        m_mode.store(MODE_IDLE);
        Refuse(text::kCannotSave);
        return;
    }
    m_uploadPath = path;
    StartUpload(path);
}
