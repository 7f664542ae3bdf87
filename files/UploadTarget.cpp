// The upload target: chosen by OnUpload, which creates the partial file that
// the transfer writes before it starts.
#include <string>

#include "app/LoaderDlg.h"
#include "app/Texts.h"

namespace {

FileChooser TargetChooser() {
    return {text::kSaveChooserTitle,
            "",
            {{text::kBinFilter, text::kBinPattern}, {text::kAllFilter, text::kAllPattern}}};
}

// The upload goes into a new file next to the chosen one, named after it
// ("card.bin.part", "card.bin.part2", ...), so that a file already at the
// chosen path stays whole until the cartridge has been read completely.
constexpr int kPartialNames = 100;

std::unique_ptr<CFile> CreatePartialFile(const std::string& path) {
    for (int n = 1; n <= kPartialNames; ++n) {
        const std::string name = path + ".part" + (n > 1 ? std::to_string(n) : std::string());
        if (auto file = CFile::Open(name, CFile::Mode::CreateNew)) return file;
    }
    return nullptr;
}

}  // namespace

void CLoaderDlg::OnUpload() {
    JoinWorker();
    const std::optional<std::string> path = m_view.ChooseSaveFile(TargetChooser());
    if (!path) return;
    m_pUploadFile = CreatePartialFile(*path);
    if (!m_pUploadFile) {
        m_mode.store(MODE_IDLE);
        Refuse(text::kCannotSave);
        return;
    }
    m_uploadPath = *path;
    StartUpload(*path);
}
