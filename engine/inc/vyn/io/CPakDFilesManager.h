#pragma once
// The data files of a package: every distinct content stored once, compressed,
// in numbered files beside the package header, keyed by a 128-bit digest and
// shared by reference count.
//
// Data file n is "<package name>.pakd%03d" in the header's folder; it has no
// header of its own, only stored forms (the content through a compressed
// output stream, 256 KiB blocks, fastest level) at the offsets their entries
// give. Freed ranges become holes that later contents reuse (an exact fit
// first, else the smallest larger hole); a data file is never shortened.
//
// New contents stay in memory ("pending") until Flush or the destructor
// writes them; their place in the data file is reserved at once.
//
// The manager's own state is the data-files block of the package header
// (all integers u32 little-endian):
//   max data-file size, data-file count D, hole count H,
//   H x (data file, offset, size) in ascending (data file, offset) order,
//   the tag "DTRS" (optional for a reader), entry count E,
//   E x 36-byte entry records in ascending digest order.
//
// Entries are handed out as opaque handles (void*). FindEntry does not count
// references; AddNewEntry takes one for its caller and RemoveEntry gives one
// back. Main thread only.

#include <cstdint>

#include "dtl/pair.h"
#include "dtl/pool.h"
#include "dtl/sortered_vector.h"
#include "dtl/vector.h"
#include "vyn/io/FileId.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/streams/Stream.h"
#include "vyn/utils/HashValue.h"

namespace qor::vyn {
class CCompressedOutputStream;
class CDynamicMemOutputStream;
} // namespace qor::vyn

namespace qor::vyn::io {

class CFileSystem;

class CFile;

class CPakDFilesManager {
public:
    // One stored content; the same 36 bytes are its record in the block.
    struct TEntry {
        THashValue<4> mHash;    // the content's key (its MD5, or a document's own digest)
        unsigned int mOffset;   // of the stored form in its data file
        unsigned int mDataFile; // index in mPakFiles
        unsigned int mSize;     // uncompressed size
        unsigned int mStoredSize;
        unsigned int mRefCount; // package files whose content this is
    };
    static_assert(sizeof(TEntry) == 36, "an entry is its 36-byte record");

    // Pointer kept in the entry table, ordered by digest.
    struct TEntryPtr {
        TEntry* mPtr;
        friend bool operator<(const TEntryPtr& a, const TEntryPtr& b) { return a.mPtr->mHash < b.mPtr->mHash; }
    };

    // Key of a hole: data-file number, then offset.
    struct THoleKey {
        unsigned int mDataFile = 0;
        unsigned int mOffset = 0;
        THoleKey() = default;
        THoleKey(unsigned int dataFile, unsigned int offset) : mDataFile(dataFile), mOffset(offset) {}
        friend bool operator<(const THoleKey& a, const THoleKey& b)
        {
            return a.mDataFile != b.mDataFile ? a.mDataFile < b.mDataFile : a.mOffset < b.mOffset;
        }
        friend bool operator==(const THoleKey& a, const THoleKey& b)
        {
            return a.mDataFile == b.mDataFile && a.mOffset == b.mOffset;
        }
    };
    using THole = dtl::pair<THoleKey, unsigned int>; // (key, size)

    // One data file.
    class CPakFile {
    public:
        // A content placed in the file but not written yet: its stored form.
        struct TCacheFile {
            unsigned char* mData; // runtime allocator, owned
            unsigned int mSize;
        };
        using TPending = dtl::pair<unsigned int, TCacheFile*>; // (offset, record)

        bool mReadOnly = false;
        CFileId mFileId;
        CFile* mFile = nullptr;  // null when it could not be opened, or (read-only) is not opened yet
        bool mOpenTried = false; // a read-only file is opened at its first read
        CMemInputStream mCacheStream;
        dtl::sortered_vector<unsigned int, TCacheFile*> mPending;
        unsigned int mPendingBytes = 0;
        // A pending buffer written out while mCacheStream still read from it:
        // kept until the stream is pointed elsewhere, so a reader never sees
        // freed memory.
        TCacheFile* mHeld = nullptr;
    };

    static constexpr unsigned int kNoLimit = 0xFFFFFFFFu;
    static constexpr unsigned int kTag = 0x53525444u;           // "DTRS"
    static constexpr unsigned int kFlushThreshold = 0x3FFFFFFu; // pending bytes above this need a flush
    static constexpr unsigned int kMaxDataFiles = 1000;         // pakd000 to pakd999
    static constexpr unsigned int kBlockSize = 0x40000;         // compressed-stream block and buffer
    static constexpr unsigned int kEntryPageBytes = 0x9000;
    // The resource system's binary-document magic: the bytes '1' 'F' 'D' 'Q'.
    static constexpr unsigned int kDocumentMagic = 0x51444631u;

    // Empty manager whose data files are stored through the standard file
    // system of `stack` (null: no data file opens); not owned, outlives the
    // manager. `maxDataFileSize` 0 means no limit.
    CPakDFilesManager(CFileSystem* stack, const CPath& folder, const HashString<CHStrMgrCS>& baseName,
                      unsigned int maxDataFileSize);
    // Writes what is pending (a failure is logged), closes the data files and
    // frees everything. The block is not saved here.
    ~CPakDFilesManager();

    CPakDFilesManager(const CPakDFilesManager&) = delete;
    CPakDFilesManager& operator=(const CPakDFilesManager&) = delete;

    // Reads the block from `stream` into an empty manager. For writing the
    // data files are opened read-write in place at once; for reading each is
    // opened at its first read (a file that cannot be opened keeps its number
    // with no file behind it), so that mounting a package touches none.
    // Checks everything before it is used: more than kMaxDataFiles data files,
    // a hole or entry naming a data file the block does not have, a hole
    // whose range wraps past 4 GiB, or a block that ends early gives false,
    // and the manager is left empty. Memory grows only with the bytes read.
    // For writing (`readOnly` false) every data file must also open, hold
    // every entry and hole it is said to hold, and no two of those ranges
    // may overlap: new contents would otherwise land on a stored one.
    [[nodiscard]] bool Load(IInputStream* stream, bool readOnly);
    // Writes the block. False at the first write that stores fewer bytes than
    // asked. The data files are not touched (Flush them first).
    [[nodiscard]] bool Save(IOutputStream* stream);

    // The entry with that digest, or null. No reference is taken.
    void* FindEntry(const THashValue<4>& hash) const;
    // Stores `size` bytes (data may be null only for size 0) or counts one
    // more reference on an equal stored content, and returns the entry with
    // one reference taken for the caller. A resource document (kDocumentMagic,
    // at least 20 bytes) is keyed by its trailing digest only when that digest
    // is the MD5 of the bytes before it; any other content by its MD5. Null
    // when the content cannot be compressed or no data file can take it
    // (nothing changes then). Never called on a read-only manager.
    [[nodiscard]] void* AddNewEntry(const unsigned char* data, unsigned int size);
    // Contents added from now on are stored without compression (still as
    // compressed streams, which readers take alike). Off by default.
    void SetStoreUncompressed(bool stored);

    // Drops one reference; the last one frees the content's range as a hole
    // (and its pending copy). Always true.
    bool RemoveEntry(void* entry);

    // A stream positioned at the entry's stored form: the memory copy while
    // it is pending, else the data file. The stream belongs to the data file
    // and stays valid until the next GetInputStream for the same data file or
    // the removal of that content. Null when the data file could not be opened.
    IInputStream* GetInputStream(void* entry);

    unsigned int GetOffset(void* entry) const { return static_cast<TEntry*>(entry)->mOffset; }
    const THashValue<4>& GetHash(void* entry) const { return static_cast<TEntry*>(entry)->mHash; }
    unsigned int GetSize(void* entry) const { return static_cast<TEntry*>(entry)->mSize; }

    // The pending contents of all data files together exceed kFlushThreshold.
    bool NeedFlush() const;
    // Writes every pending content into its data file and flushes the file.
    // A content whose write fails stays pending (still readable, written by a
    // later flush) and the result is false. A data file's read position is
    // kept across the writes.
    [[nodiscard]] bool Flush();

    // Recounting references from the file records that name each entry:
    // ResetRefCounts sets every count to 0, then AddRef is called once per
    // record. A package loaded for writing does this so that a block whose
    // stored counts disagree with its records can never free a content that
    // a record still names.
    void ResetRefCounts();
    void AddRef(void* entry) { ++static_cast<TEntry*>(entry)->mRefCount; }

    // Closes the data files without writing anything and forgets every data
    // file, hole and entry: the state of a manager before Load.
    void Clear() { _Clear(); }

    // For checks and tools.
    unsigned int GetMaxDataFileSize() const { return mMaxDataFileSize; }
    unsigned int GetDataFileCount() const { return mPakFiles.size(); }
    unsigned int GetEntryCount() const { return mEntries.size(); }
    const TEntry* GetEntry(unsigned int index) const { return mEntries[index].mPtr; }
    unsigned int GetHoleCount() const { return mHoles.size(); }
    const THole& GetHole(unsigned int index) const { return mHoles[index]; }
    unsigned int GetPendingBytes() const;
    const CPakFile* GetDataFile(unsigned int index) const { return mPakFiles[index]; }

private:
    dtl::pair<unsigned int, unsigned int> _GetHole(unsigned int size) const;
    void _FillHole(unsigned int dataFile, unsigned int offset, unsigned int size);
    void _AddHole(unsigned int dataFile, unsigned int offset, unsigned int size);

    CFileId _DataFileId(unsigned int number) const;
    [[nodiscard]] CPakFile* _NewPakFile(unsigned int number, bool readOnly);
    [[nodiscard]] CPakFile* _CreateDataFile(unsigned int number);
    void _DestroyPakFile(CPakFile* file, bool writePending);
    [[nodiscard]] bool _WritePending(CPakFile* file);
    void _ReleaseHeld(CPakFile* file);
    [[nodiscard]] bool _DataFileEnd(CPakFile* file, unsigned int& end);
    bool _RangesFitDataFiles() const;
    CFile* _OpenForReading(CPakFile* file);
    bool _MakeKey(const unsigned char* data, unsigned int size, THashValue<4>& key) const;
    [[nodiscard]] bool _Compress(const unsigned char* data, unsigned int size);
    void _InsertEntry(TEntry* entry);
    unsigned int _FindEntryIndex(const THashValue<4>& hash) const;
    void _Clear();

    CFileSystem* mStack = nullptr;
    CPath mFolder;
    HashString<CHStrMgrCS> mBaseName;
    unsigned int mMaxDataFileSize;
    dtl::vector<CPakFile*> mPakFiles;
    dtl::sortered_vector<THoleKey, unsigned int> mHoles;
    dtl::vector<TEntryPtr> mEntries;
    unsigned int mEntriesSorted = 0;
    dtl::objectPool<TEntry, dtl::dlList> mEntryPool;
    CCompressedOutputStream* mCompressor = nullptr;
    CDynamicMemOutputStream* mCompressed = nullptr; // what the compressor writes into
    bool mStoreUncompressed = false;
};

} // namespace qor::vyn::io
