// The download image: chosen and reported by OnOpenFile, read block by block
// by the download worker.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "app/LoaderDlg.h"
#include "app/LogTime.h"
#include "app/Texts.h"

namespace {

FileChooser ImageChooser() {
    return {text::kBinPattern,
            {{text::kBinFilter, text::kBinPattern}, {text::kAllFilter, text::kAllPattern}}};
}

std::string SizeLine(uint64_t size) {
    char figures[64];
    std::snprintf(figures, sizeof figures, "%" PRIu64 "Byte, %2.2fM.", size,
                  static_cast<double>(size) / 1048576.0);
    return std::string(text::kFileSize) + figures;
}

}  // namespace

void CLoaderDlg::OnOpenFile() {
    JoinWorker();
    const std::optional<std::string> path = m_view.ChooseOpenFile(ImageChooser());
    if (!path) return;
    OpenImage(*path);
}

void CLoaderDlg::OpenImage(const std::string& path) {
    JoinWorker();
    AddLogLine(text::kSeparator);
    AddLogLine(text::kDownloadFile + path);
    FileStatus status;
    if (CFile::GetStatus(path, &status)) {
        m_imageSize = status.size;
        if (m_pImageFile) m_pImageFile->Close();
        m_pImageFile = CFile::Open(path, CFile::Mode::ReadShared);
        m_imageRun.Forget();
        m_imageStamp = {};
        if (m_pImageFile) (void)m_pImageFile->Stamp(&m_imageStamp);
        if (!m_pImageFile) {
            m_mode.store(MODE_IDLE);
            AddLogLine(text::kCannotOpenFile);
        } else {
            AddLogLine(SizeLine(m_imageSize));
            AddLogLine(text::kFileDate + FormatLogTime(status.mtime));
        }
    }
    AppendLog({});
}

bool CLoaderDlg::ImageChanged() const {
    // An image whose status cannot be read (its medium gone) is not known to
    // have changed: reading it fails, and that is what a download reports.
    FileStamp now;
    return m_pImageFile && m_pImageFile->Stamp(&now) &&
           (now != m_imageStamp || now.size != m_imageSize);
}

bool CLoaderDlg::LoadBlock(uint32_t block) {
    // Only the image's own bytes are read into the payload; past the end of
    // the image the payload keeps the bytes of the frame before.
    const uint64_t offset = uint64_t{block} * BLOCK_SIZE;
    if (!m_pImageFile || offset >= m_imageSize) return false;
    const auto expected = static_cast<size_t>(std::min<uint64_t>(BLOCK_SIZE, m_imageSize - offset));
    // The blocks come from runs of the image read ahead; block 0 is read from
    // the disk again each time, as it starts every download and ends it (the
    // final frame).
    const bool read = m_imageRun.Copy(*m_pImageFile, m_imageSize, offset,
                                      m_txBuf.data() + PAYLOAD_OFFSET, expected, block == 0);
    // Another program may cut, grow or rewrite the image under the shared
    // lock, which only our own programs honour. The box gets the image as it
    // was chosen, or the download fails: the file must still be that image
    // now, after the read of the run that holds this block (a change before
    // that read shows in the stamp), and every block is checked so, the
    // image's first block last of all for the final frame. A file put in its
    // place by a rename is another file: the open image stays what it was.
    FileStamp now;
    return read && m_pImageFile->Stamp(&now) && now == m_imageStamp && now.size == m_imageSize;
}
