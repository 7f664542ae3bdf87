// The report's file as the station uses it, for one line at a time: opened
// by its path (created when missing), its size and identity, its end read
// back, bytes added at its end, cut back to a length, brought to the disk.
// The platform's calls live in ReportFile_*.cpp; what the station makes of
// them (a line whole or not at all) in StationReport.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What tells one file from another on the same machine (a file removed and
// made again under its name is another).
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};

class CReportFile {
public:
    CReportFile() = default;
    ~CReportFile();  // closes it, as Close does
    CReportFile(const CReportFile&) = delete;
    CReportFile& operator=(const CReportFile&) = delete;

    // Every call: false with the system's reason in Error().
    // Opens `path` to read and write, creating it when missing.
    bool Open(const std::string& path);
    bool Stat(uint64_t& size, FileIdentity& identity);
    // Up to `count` bytes from `offset` (fewer at the end of the file).
    bool ReadAt(uint64_t offset, size_t count, std::string& bytes);
    // All of `bytes` at the end of the file; a failure may leave a part of
    // them written.
    bool Append(std::string_view bytes);
    // The file is `size` bytes long from now on.
    bool CutTo(uint64_t size);
    // What was written is on the disk.
    bool Sync();
    bool Close();
    const std::string& Error() const { return m_error; }

private:
    bool Fail();  // takes the system's reason for the call that failed

    std::intptr_t m_handle = -1;  // the descriptor or HANDLE; -1: none
    std::string m_error;
};
