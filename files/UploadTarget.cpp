#include "files/UploadTarget.h"

bool CUploadTarget::Create(const std::string& path) {
    // The upload goes into a new file next to the chosen one, "card.bin.part",
    // so that a file already at the chosen path stays whole until the
    // cartridge has been read completely. A "card.bin.part" that a killed run
    // left behind is used again; one that another run is still writing is
    // not taken. A file that could never take the data is refused now rather
    // than after the whole cartridge.
    m_file = CFile::CanReplace(path) ? CFile::Open(path + ".part", CFile::Mode::Partial) : nullptr;
    if (m_file) m_path = path;
    return m_file != nullptr;
}

bool CUploadTarget::Write(const uint8_t* data, size_t count) {
    return m_file && m_file->Write(data, count);
}

bool CUploadTarget::Commit(std::string* keptAt, std::string* oldFileAt) {
    const bool committed = m_file->CommitAs(m_path, oldFileAt);
    if (!committed) *keptAt = m_file->GetFilePath();
    m_file.reset();
    return committed;
}

bool CUploadTarget::Discard(std::string* path) {
    if (!m_file) return true;
    *path = m_file->GetFilePath();
    m_file->Close();
    m_file.reset();
    return CFile::Remove(*path);
}
