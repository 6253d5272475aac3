#pragma once
// The interfaces every file system of the engine implements: the platform's
// standard file system and the mounted ones (packages).

#include "dtl/vector.h"
#include "vyn/io/FileId.h"
#include "vyn/io/OpenMode.h"
#include "vyn/streams/Stream.h"
#include "vyn/time/TDateTime.h"
#include "vyn/utils/HashValue.h"

namespace qor::vyn::io {

class CFile;

// Where a file's data physically lies (CFileSystem::TUniqueId).
struct TFileUniqueId {
    CFileId mFile;            // the file as the serving file system received it
    CFileId mContainer;       // the file that holds the data (the file itself, or a package header)
    unsigned int mOffset = 0; // where the file's data starts within the container's data
};

class IFileSystem {
public:
    virtual ~IFileSystem() = default;

    // Null when the file cannot be opened. The stream belongs to this file
    // system until it is handed back to CloseInputStream.
    [[nodiscard]] virtual IInputStream* OpenInputStream(const CFileId& id) = 0;
    // False when this file system did not open `stream`.
    [[nodiscard]] virtual bool CloseInputStream(IInputStream* stream) = 0;
    [[nodiscard]] virtual IOutputStream* OpenOutputStream(const CFileId& id, EOpenMode mode) = 0;
    // False when this file system did not open `stream`, or when what was
    // written could not be stored completely.
    [[nodiscard]] virtual bool CloseOutputStream(IOutputStream* stream) = 0;
    virtual bool RemoveFile(const CFileId& id) = 0;
    virtual bool FileExists(const CFileId& id) = 0;
    [[nodiscard]] virtual bool GetUniqueId(const CFileId& id, TFileUniqueId* out) = 0;
    [[nodiscard]] virtual bool GetFileMD5(const CFileId& id, THashValue<4>& out) = 0;
    [[nodiscard]] virtual bool GetFileModifiedTime(const CFileId& id, TDateTime& out) = 0;
    [[nodiscard]] virtual bool GetFileSize(const CFileId& id, unsigned int& out) = 0;
    // Lists the file names and sub-folders of one folder.
    [[nodiscard]] virtual bool EnumeratePath(const CPath& folder, dtl::vector<CFileName>& files,
                                             dtl::vector<CPath>& folders) const = 0;
    // The folder under which this file system serves files.
    virtual CPath GetWorkingFolder() const = 0;
    // Writes out what is pending.
    [[nodiscard]] virtual bool Flush() { return true; }
};

// The platform's standard file system.
class IStdFilesystem : public IFileSystem {
public:
    [[nodiscard]] virtual bool CreateFolder(const CPath& folder) = 0;
    virtual bool DeleteFolder(const CPath& folder, bool recursive) = 0;
    virtual int GetDriveCount() = 0;
    virtual CPath GetDrivePath(int index) = 0;
    // A file that can be read, written and positioned; null on failure.
    [[nodiscard]] virtual CFile* OpenFile(const CFileId& id, EOpenMode mode) = 0;
    [[nodiscard]] virtual bool CloseFile(CFile* file) = 0;

    // The platform's instance, the same object on every call.
    [[nodiscard]] static IStdFilesystem* Create();
    static void Destroy(IStdFilesystem* fs);
};

} // namespace qor::vyn::io
