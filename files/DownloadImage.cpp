#include "files/DownloadImage.h"

CDownloadImage::OpenResult CDownloadImage::Open(const std::string& path, FileStatus* status) {
    if (!CFile::GetStatus(path, status)) return OpenResult::NoStatus;
    m_size = status->size;
    if (m_file) m_file->Close();
    m_file = CFile::Open(path, CFile::Mode::ReadShared);
    m_run.Forget();
    m_stamp = {};
    if (!m_file) return OpenResult::CannotOpen;
    (void)m_file->Stamp(&m_stamp);
    return OpenResult::Opened;
}

void CDownloadImage::Close() {
    if (!m_file) return;
    m_file->Close();
    m_file.reset();
}

bool CDownloadImage::Changed() const {
    // An image whose status cannot be read (its medium gone) is not known to
    // have changed: reading it fails, and that is what a download reports.
    FileStamp now;
    return m_file && m_file->Stamp(&now) && (now != m_stamp || now.size != m_size);
}

int64_t CDownloadImage::ReadAt(uint64_t offset, uint8_t* buffer, size_t count) const {
    return m_file ? m_file->ReadAt(offset, buffer, count) : -1;
}

bool CDownloadImage::ReadBlock(uint64_t offset, uint8_t* out, size_t count, bool fresh) {
    if (!m_file || offset >= m_size) return false;
    const bool read = m_run.Copy(*m_file, m_size, offset, out, count, fresh);
    // Another program may cut, grow or rewrite the image under the shared
    // lock, which only our own programs honour. The box gets the image as it
    // was chosen, or the download fails: the file must still be that image
    // now, after the read of the run that holds these bytes (a change before
    // that read shows in the stamp). A file put in its place by a rename is
    // another file: the open image stays what it was.
    FileStamp now;
    return read && m_file->Stamp(&now) && now == m_stamp && now.size == m_size;
}
