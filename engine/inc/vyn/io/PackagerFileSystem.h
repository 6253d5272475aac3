#pragma once
// The package file system: many small files kept in a few data files, stored
// once per distinct content (CPakDFilesManager) and listed in one header file
// "<name>.pakh". The game mounts a package for reading on the file-system
// stack; tools build packages through the same class opened for writing.
//
// Catalogue: a map from folder path (case-insensitive) to folder; every folder
// at any depth has its own entry, the root's key is the empty path. A folder
// holds its file records (case-insensitive file id -> modified time and
// content entry) and the names of its child folders.
//
// Header file (all integers u32 little-endian):
//   magic 38 4B 41 50, the data-files block, the root's child names (count
//   and ids; absent when there is no root), the folder count, the folder
//   records, then the CRC-32 of everything before it.
//   id:      length L, L text bytes, one zero byte, zero padding to a
//            multiple of 4 for text and terminator together. Names are
//            written in the letter case in which they were first stored
//            and matched without regard to it.
//   folder:  key id, parent id, file count, file records, child count, ids.
//   file:    modified (TDateTime low word, high word), path, name and
//            extension ids, 16 digest bytes (zero when it has no content).
// The header is checked as a whole (size, CRC) and then parsed from memory;
// every length and count is bounded by the bytes that remain, an id holds at
// most kMaxIdLength text bytes and no zero byte, a file's name and extension
// hold no folder separator ('/' or '\\'), and a header that fails any check is
// not used at all: the catalogue stays empty.
//
// One file is open at a time: the package hands out one input stream and one
// output stream again and again, and every open returns null until the open
// file is closed. Main thread only.

#include "dtl/pair.h"
#include "dtl/pool.h"
#include "dtl/sortered_vector.h"
#include "dtl/vector.h"
#include "vyn/io/CPakDFilesManager.h"
#include "vyn/io/FileId.h"
#include "vyn/io/IFileSystem.h"
#include "vyn/io/PackageStreams.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/time/TDateTime.h"

namespace qor::vyn {
class CCompressedInputStream;
class CDynamicMemOutputStream;
} // namespace qor::vyn

namespace qor::vyn::io {

class CFileSystem;

class CPackagerFileSystem : public IFileSystem {
public:
    using HStrNS = HashString<CHStrMgrNS>;
    using HStrCS = HashString<CHStrMgrCS>;

    struct CFileInfo {
        TDateTime mModified;    // when the content was last stored
        void* mEntry = nullptr; // content entry of mDataFiles; null: no content
    };
    using TFileRecord = dtl::pair<CFileIdNS, CFileInfo>;

    class CFolder {
    public:
        // Reads one folder record after its key: parent, files, child names.
        // With baseLength > 0 the parent and the files' paths lose that many
        // leading characters. False when any part is missing or malformed.
        [[nodiscard]] bool Read(IInputStream* stream, CPakDFilesManager& dataFiles, unsigned int baseLength);

        HStrNS mParent; // full path of the parent; the root's is its own (empty)
        dtl::sortered_vector<CFileIdNS, CFileInfo> mFiles;
        // Last components of the children's paths, spelled as first stored:
        // the case-insensitive table keeps whichever spelling it met first,
        // which may be another name's.
        dtl::vector<HStrCS> mSubFolders;
    };

    static constexpr unsigned int kMagic = 0x50414B38u;
    static constexpr unsigned int kOutBufferSize = 0x40000;
    static constexpr unsigned int kFolderPageBytes = 0x3000;
    // Longest id text a header may hold: every normal path and file name fits.
    static constexpr unsigned int kMaxIdLength = 2047;
    // Bounds of the decoded contents a reading package keeps (see OpenInputStream).
    static constexpr unsigned int kMaxDecodedContent = 0x10000;
    static constexpr unsigned int kMaxDecodedTotal = 0x100000;
    // At most this many kept: an open looks through them one by one.
    static constexpr unsigned int kMaxDecodedCount = 256;

    // Use CreatePackagerFilesystemForReading / ...ForWritting. Both read the
    // header; the reader keeps what it shows (empty when the header failed).
    // The package's files are stored through the standard file system of
    // `stack` (not owned; outlives the package).
    CPackagerFileSystem(CFileSystem* stack, const CFileId& id, const CPath& baseFolder);
    CPackagerFileSystem(CFileSystem* stack, const CFileId& id, unsigned int maxDataFileSize);
    CFileSystem* GetStack() const { return mStack; }
    // A writer writes its header if anything changed (a failure is logged).
    ~CPackagerFileSystem() override;

    CPackagerFileSystem(const CPackagerFileSystem&) = delete;
    CPackagerFileSystem& operator=(const CPackagerFileSystem&) = delete;

    // Null when the file is missing, has no content, cannot be decoded, or
    // another file is open. A file that cannot be read keeps its record. The
    // stream ends at the file's recorded size (GetFileSize) at the latest.
    // A package opened for reading keeps the decoded bytes of contents up to
    // kMaxDecodedContent (kMaxDecodedTotal and kMaxDecodedCount contents in
    // all, the oldest dropped first)
    // and hands them out again from memory: its data files do not change
    // while it is mounted. A content that does not decode whole to its
    // recorded size is never kept and is read as before, from its data file.
    [[nodiscard]] IInputStream* OpenInputStream(const CFileId& id) override;
    // False for any stream but the one handed out while a file is open for reading.
    bool CloseInputStream(IInputStream* stream) override;
    // Null for a read-only package, for append mode, when a file is open,
    // when the id's folder cannot be made (an absolute path), or when its
    // path, name or extension is longer than kMaxIdLength. Every other mode
    // writes a whole new content, stored at close.
    [[nodiscard]] IOutputStream* OpenOutputStream(const CFileId& id, EOpenMode mode) override;
    // Stores what was written (once per distinct content) and records it.
    // False for a foreign stream, when the content cannot be stored, or when
    // the header write it triggered failed (the record then stays and the
    // header stays marked for the next flush).
    [[nodiscard]] bool CloseOutputStream(IOutputStream* stream) override;
    // Drops the record and its content reference, then every folder left
    // empty on the way up. False for a read-only package, a missing or open
    // file, or when the header write it triggered failed.
    bool RemoveFile(const CFileId& id) override;
    // True for a record, with or without content.
    bool FileExists(const CFileId& id) override;
    // Fills the ids (the file, this package's header) and offset 0 whatever
    // the outcome; true with the content's offset when the file has content.
    [[nodiscard]] bool GetUniqueId(const CFileId& id, TFileUniqueId* out) override;
    // The content's digest / time of storing / uncompressed size. False for a
    // missing file; digest and size also for a file without content.
    [[nodiscard]] bool GetFileMD5(const CFileId& id, THashValue<4>& out) override;
    [[nodiscard]] bool GetFileModifiedTime(const CFileId& id, TDateTime& out) override;
    [[nodiscard]] bool GetFileSize(const CFileId& id, unsigned int& out) override;
    // Appends (never clears) the files and child folders of `folder`; an
    // unknown folder adds nothing. Always true.
    [[nodiscard]] bool EnumeratePath(const CPath& folder, dtl::vector<CFileName>& files,
                                     dtl::vector<CPath>& folders) const override;
    // The header's folder.
    CPath GetWorkingFolder() const override;
    // Writes pending contents and, if anything changed, the header. False for
    // a read-only package or any failed write.
    [[nodiscard]] bool Flush() override;

    HStrNS GetBaseFolder() const { return mBaseFolder; }
    bool IsReadOnly() const { return mReadOnly; }
    // The header was read and accepted when the package was made.
    bool HeaderWasRead() const { return mHeaderRead; }

    // Parses a whole header image (magic to checksum) into this package's
    // empty catalogue; the image belongs to the caller. False, with the
    // catalogue left empty, on any failed check. _ReadHeader reads the file
    // and calls this; it is public so the reader can be checked on any bytes.
    [[nodiscard]] bool ParseHeader(const unsigned char* image, unsigned int size);

    // For checks and tools.
    unsigned int GetFolderCount() const { return mFolders.size(); }
    const CFolder* FindFolder(const CPath& path) const;
    const dtl::sortered_vector<HStrNS, CFolder*>& GetFolders() const { return mFolders; }
    const CPakDFilesManager& GetDataFiles() const { return mDataFiles; }
    // Contents written from now on are stored without compression (readers
    // take them alike); for packages of contents that do not compress.
    void SetStoreUncompressed(bool stored) { mDataFiles.SetStoreUncompressed(stored); }
    bool IsHeaderDirty() const { return mHeaderDirty; }

private:
    enum EOpenState { OS_IDLE, OS_READING, OS_WRITING };

    [[nodiscard]] bool _ReadHeader();
    [[nodiscard]] bool _FlushHeader(bool force);
    [[nodiscard]] bool _BuildHeader(IOutputStream& out);
    [[nodiscard]] bool _WriteHeaderFile(const unsigned char* data, unsigned int size);
    [[nodiscard]] bool _CreateFolder(const CPath& path);
    CFolder* _FindFolder(const HStrNS& key) const;
    TFileRecord* _FindRecord(const CFileId& id, CFolder** folder = nullptr) const;
    [[nodiscard]] CFolder* _NewFolder();
    void _DeleteFolder(CFolder* folder);
    void _ClearCatalogue();
    void _RecountReferences();
    // A content kept decoded, by its entry of mDataFiles.
    struct TDecoded {
        const void* mEntry;
        unsigned char* mData;
        unsigned int mSize;
    };
    const TDecoded* _FindDecoded(const void* entry) const;
    // Reads the content that mInStream was just pointed at whole (`size`
    // bytes) and keeps it; null, with nothing kept, when it ends early or
    // memory runs out.
    const TDecoded* _KeepDecoded(const void* entry, unsigned int size);
    void _DropDecoded();

    CFileSystem* mStack;
    CFileId mFileId;
    HStrNS mBaseFolder;
    bool mReadOnly;
    CDynamicMemOutputStream* mOutStream = nullptr;
    CCompressedInputStream* mInStream = nullptr;
    CBoundedInputStream mBoundedIn; // mInStream cut to the open file's size: what is handed out
    CMemInputStream mDecodedIn;     // over a kept decoded content while it is open
    dtl::vector<TDecoded> mDecoded; // oldest first
    unsigned int mDecodedBytes = 0;
    CFileIdNS mOpenFile;
    EOpenState mOpenState = OS_IDLE;
    bool mHeaderDirty;
    bool mHeaderRead = false;
    dtl::sortered_vector<HStrNS, CFolder*> mFolders;
    dtl::objectPool<CFolder> mFolderPool;
    CPakDFilesManager mDataFiles;
};

// Opens the package whose header is `id` (extension forced to "pakh"; an
// empty folder means the stack's working folder) for reading, stored through
// `stack`'s standard file system. With a base
// folder only the folders below it are shown, as if it were the root; with
// none and a header whose root holds exactly one folder, that folder is the
// base. Null when the header file does not exist; a damaged header gives an
// empty package. The caller mounts it (CFileSystem::AddFileSystem).
[[nodiscard]] IFileSystem* CreatePackagerFilesystemForReading(CFileSystem& stack, CFileId id, CPath baseFolder);
// Opens or creates the package `id` for writing; data files grow up to
// `maxDataFileSize` bytes (0: no limit). A missing header gives a new, empty
// package (its folder is created). Null when a header exists but cannot be
// read or fails its checks: extending it would overwrite the package's data
// files and header with an empty catalogue, so nothing is touched.
[[nodiscard]] IFileSystem* CreatePackagerFilesystemForWritting(CFileSystem& stack, CFileId id,
                                                               unsigned int maxDataFileSize);
// Unmounts from the stack it was made with and destroys a package made by
// the two functions above; null is ignored.
void DestroyPackagerFilesystem(IFileSystem* fs);

} // namespace qor::vyn::io
