#pragma once
// A file of the POSIX file system, over a C stdio stream.

#include "vyn/io/File.h"

#include <cstdio>

namespace qor::vyn::io {

// Opens the id's full text (found under any letter case when the exact name
// is missing) in the stdio mode of `mode`: OM_READ "rb", OM_READWRITE "r+b",
// OM_WRITE, OM_WRITE_CACHE and OM_WRITE_PRIVATE "wb", OM_APPEND "ab"; any
// other mode opens nothing. IsOpen() tells whether it opened.
//
// The three write modes never touch the existing file until Close: the data
// goes to a new temporary file beside it, which Close renames over the old
// one once everything was written and flushed (through a link: the file it
// points to). A writer that fails, or is destroyed without Close, leaves the
// old file as it was. OM_WRITE and OM_WRITE_PRIVATE wait for the new bytes to
// reach the disk before the rename; OM_WRITE_CACHE does not. OM_WRITE_PRIVATE
// makes the new file readable and writable by its owner only (the old file's
// mode is not kept).
class CPOSIXFile : public CFile {
public:
    CPOSIXFile(const CFileId& id, EOpenMode mode);
    ~CPOSIXFile() override;

    CPOSIXFile(const CPOSIXFile&) = delete;
    CPOSIXFile& operator=(const CPOSIXFile&) = delete;

    bool IsOpen() const { return mHandle != nullptr; }

    // Closes the file. For a writer: true only when every byte written is
    // stored in the file (for OM_WRITE, the temporary was renamed over the
    // target). Closing a file that is not open gives true. Destroying a file
    // that is still open closes it; an OM_WRITE replacement is then dropped.
    [[nodiscard]] bool Close();

    unsigned int Read(void* buffer, unsigned int count) override;
    // A short write marks the file as failed: Close then reports false.
    unsigned int Write(const void* buffer, unsigned int count) override;
    int Flush() override;
    // A POSIX file is never cut short.
    void SetEndOfFile() override {}
    int Seek(long long offset, ESeekMode mode) override;
    long long Tell() const override;
    bool Eof() const override;
    CFileId GetFileId() const override { return mFileId; }
    // Local times of the last access, modification and status change
    // (the status change stands for creation); MIN_DATE when not open.
    TDateTime GetDateAccessed() const override;
    TDateTime GetDateModified() const override;
    TDateTime GetDateCreated() const override;
    long long GetSize() const override;

private:
    // `ownerOnly`: the replacement is made mode 0600 before anything is
    // written to it; otherwise it takes the old file's mode.
    [[nodiscard]] bool OpenReplacement(const char* target, bool ownerOnly);
    void Discard();

    std::FILE* mHandle = nullptr;
    CFileId mFileId;
    char* mTarget = nullptr; // a replacement: the file the temporary replaces (runtime allocator)
    char* mTemp = nullptr;   // a replacement: the temporary, in the same block as mTarget
    bool mWriteFailed = false;
    bool mWrites = false; // opened in a mode that writes
    bool mSync = false;   // OM_WRITE: the replacement is on the disk before it is renamed
};

} // namespace qor::vyn::io
