#pragma once
// The platform's standard file system on POSIX: C stdio and POSIX calls on
// the id's full text. A relative text is resolved by the operating system
// against the process's current folder, which GetWorkingFolder reports.
//
// Names are case-insensitive in the engine while POSIX file systems are not:
// when the exact text names nothing, every component that is missing is
// looked up ignoring ASCII letter case in its folder (the first such entry in
// byte order wins when several differ only in case). Folders created for a
// write keep the letter case of the id.
//
// Paths whose full text is longer than kMaxPathText characters are refused
// (open null, every query false).

#include "dtl/vector.h"
#include "vyn/io/IFileSystem.h"

namespace qor::vyn::io {

class CPOSIXFilesystem : public IStdFilesystem {
public:
    static constexpr unsigned int kMaxPathText = 2047;

    CPOSIXFilesystem() = default;
    // Files still open are closed without being stored (a replacement that
    // was never closed is dropped) and freed.
    ~CPOSIXFilesystem() override;

    bool Init() { return true; }
    void End() {}

    [[nodiscard]] IInputStream* OpenInputStream(const CFileId& id) override;
    bool CloseInputStream(IInputStream* stream) override;
    // A write into a folder that does not exist yet creates the folder and
    // its parents, then tries once more (not for an id without folder).
    [[nodiscard]] IOutputStream* OpenOutputStream(const CFileId& id, EOpenMode mode) override;
    [[nodiscard]] bool CloseOutputStream(IOutputStream* stream) override;
    bool RemoveFile(const CFileId& id) override;
    // Anything under that name, folders included.
    bool FileExists(const CFileId& id) override;
    // The id itself with offset 0, whether or not the file exists.
    [[nodiscard]] bool GetUniqueId(const CFileId& id, TFileUniqueId* out) override;
    // The POSIX file system computes no digests: false.
    [[nodiscard]] bool GetFileMD5(const CFileId& id, THashValue<4>& out) override;
    [[nodiscard]] bool GetFileModifiedTime(const CFileId& id, TDateTime& out) override;
    // True for every regular file that can be opened, also an empty one
    // (size 0). False, `out` untouched, for anything else and for files of
    // 4 GiB or more.
    [[nodiscard]] bool GetFileSize(const CFileId& id, unsigned int& out) override;
    // Regular files (also through links) go to `files`, split at their last
    // '.'; every other entry but "." and ".." to `folders` as name/. A folder
    // that cannot be opened gives true and two empty lists.
    bool EnumeratePath(const CPath& folder, dtl::vector<CFileName>& files, dtl::vector<CPath>& folders) const override;
    // The process's current folder, normalised (ends with '/'); the empty
    // path when it cannot be read.
    CPath GetWorkingFolder() const override;

    // Creates the folder's parents first (their results are not looked at),
    // then the folder itself: true when mkdir created it, so an existing
    // folder gives false. A root, and the empty path a relative walk ends
    // on, give true at once.
    bool CreateFolder(const CPath& folder) override;
    // Removes an empty folder; the flag is not looked at.
    bool DeleteFolder(const CPath& folder, bool recursive) override;
    int GetDriveCount() override { return 1; }
    CPath GetDrivePath(int) override { return CPath(); }
    // No folder is created.
    [[nodiscard]] CFile* OpenFile(const CFileId& id, EOpenMode mode) override;
    [[nodiscard]] bool CloseFile(CFile* file) override;

private:
    dtl::vector<CFile*> mFiles;
    dtl::vector<IInputStream*> mInputStreams;
    dtl::vector<IOutputStream*> mOutputStreams;
};

} // namespace qor::vyn::io
