#include "vyn/io/CPakDFilesManager.h"
#include "vyn/streams/StreamIO.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "dtl/heapsort.h"
#include "sal/streams/CompressedOutputStream.h"
#include "vyn/Notify.h"
#include "vyn/io/File.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PakCommon.h"
#include "vyn/io/PakSortedTable.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/CMD5.h"

namespace qor::vyn::io {

namespace {

constexpr unsigned int kEntryRecordSize = 36;
constexpr unsigned int kHoleRecordSize = 12;

using TCacheFile = CPakDFilesManager::CPakFile::TCacheFile;

void FreeCache(TCacheFile* record)
{
    if (!record) return;
    mem::Free(record->mData);
    mem::Free(record);
}

} // namespace

CPakDFilesManager::CPakDFilesManager(CFileSystem* stack, const CPath& folder, const HashString<CHStrMgrCS>& baseName,
                                     unsigned int maxDataFileSize)
    : mStack(stack), mFolder(folder), mBaseName(baseName),
      mMaxDataFileSize(maxDataFileSize ? maxDataFileSize : kNoLimit)
{
    // A fixed size that always fits: a refused pool would hand out nothing,
    // and adding an entry would fail as when memory runs out.
    (void)mEntryPool.Init(kEntryPageBytes, "CPackagerFileSystem::Entries");
}

CPakDFilesManager::~CPakDFilesManager()
{
    for (CPakFile* file : mPakFiles) _DestroyPakFile(file, !file->mReadOnly);
    mPakFiles.clear();
    mHoles.clear();
    mEntries.clear();
    mEntryPool.ClearAll(nullptr);
    // The compressor finishes into the memory stream, so it goes first.
    mem::Delete(mCompressor);
    mem::Delete(mCompressed);
}

// ---------------------------------------------------------------------------
// Data files

CFileId CPakDFilesManager::_DataFileId(unsigned int number) const
{
    char ext[8];
    std::snprintf(ext, sizeof ext, "pakd%03u", number % kMaxDataFiles);
    const HashString<CHStrMgrNS> name = mBaseName.GetNS();
    return CFileId(mFolder, CFileName(name.c_str(), ext));
}

CPakDFilesManager::CPakFile* CPakDFilesManager::_NewPakFile(unsigned int number, bool readOnly)
{
    CPakFile* file = mem::New<CPakFile>();
    if (!file) return nullptr;
    file->mReadOnly = readOnly;
    file->mFileId = _DataFileId(number);
    if (readOnly) return file;
    file->mOpenTried = true;
    if (IStdFilesystem* fs = pak::StdFs(mStack)) file->mFile = fs->OpenFile(file->mFileId, OM_READWRITE);
    return file;
}

CFile* CPakDFilesManager::_OpenForReading(CPakFile* file)
{
    if (!file->mFile && !file->mOpenTried) {
        file->mOpenTried = true;
        if (IStdFilesystem* fs = pak::StdFs(mStack)) file->mFile = fs->OpenFile(file->mFileId, OM_READ);
    }
    return file->mFile;
}

CPakDFilesManager::CPakFile* CPakDFilesManager::_CreateDataFile(unsigned int number)
{
    IStdFilesystem* fs = pak::StdFs(mStack);
    if (!fs || number >= kMaxDataFiles) return nullptr;
    CPakFile* file = mem::New<CPakFile>();
    if (!file) return nullptr;
    file->mFileId = _DataFileId(number);
    // Create (or empty) the file, then reopen it for reading and writing in
    // place: contents flushed into it must stay readable while the package
    // is open, which a write-only stream would not allow.
    if (CFile* created = fs->OpenFile(file->mFileId, OM_WRITE)) {
        // Nothing was written to it: whether the reopen below succeeds is
        // what decides.
        (void)fs->CloseFile(created);
        file->mFile = fs->OpenFile(file->mFileId, OM_READWRITE);
    }
    if (!QOR_CHECK(file->mFile != nullptr, "cannot create package data file %s", file->mFileId.GetFullNameNoCopy())) {
        mem::Delete(file);
        return nullptr;
    }
    return file;
}

void CPakDFilesManager::_ReleaseHeld(CPakFile* file)
{
    FreeCache(file->mHeld);
    file->mHeld = nullptr;
}

void CPakDFilesManager::_DestroyPakFile(CPakFile* file, bool writePending)
{
    if (!file) return;
    if (writePending)
        QOR_CHECK(_WritePending(file), "package data file %s: pending contents could not be written",
                  file->mFileId.GetFullNameNoCopy());
    if (file->mFile)
        if (IStdFilesystem* fs = pak::StdFs(mStack))
            QOR_CHECK(fs->CloseFile(file->mFile),
                      "package data file %s could not be closed; its last contents may be lost",
                      file->mFileId.GetFullNameNoCopy());
    file->mFile = nullptr;
    for (auto& pending : file->mPending) FreeCache(pending.second);
    file->mPending.clear();
    _ReleaseHeld(file);
    mem::Delete(file);
}

bool CPakDFilesManager::_WritePending(CPakFile* file)
{
    auto& table = file->mPending;
    if (table.empty()) return true;
    CFile* out = file->mFile;
    if (!out || file->mReadOnly) return false;

    const long long position = out->Tell();
    dtl::vector<unsigned char> written;
    if (!written.resize(table.size(), 0)) return false;
    bool ok = true;
    for (unsigned int i = 0; i < table.size(); ++i) {
        const TCacheFile* record = table[i].second;
        if (out->Seek(table[i].first, SM_BEGIN) == 0 && out->Write(record->mData, record->mSize) == record->mSize)
            written[i] = 1;
        else
            ok = false;
    }
    // Until the bytes have left the stdio buffer nothing is known to be
    // stored: on a failed flush every content stays pending.
    const bool flushed = out->Flush() == 0;
    if (position >= 0) out->Seek(position, SM_BEGIN);
    if (!flushed) return false;

    for (unsigned int i = table.size(); i-- > 0;) {
        if (!written[i]) continue;
        TCacheFile* record = table[i].second;
        file->mPendingBytes -= record->mSize;
        if (file->mCacheStream.mData == record->mData) {
            // A reader may still be reading this copy: keep it until the
            // stream is pointed elsewhere.
            _ReleaseHeld(file);
            file->mHeld = record;
        } else {
            FreeCache(record);
        }
        table.erase(table.begin() + i);
    }
    if (table.empty()) table.clear();
    return ok;
}

bool CPakDFilesManager::_DataFileEnd(CPakFile* file, unsigned int& end)
{
    const long long size = file->mFile->GetSize();
    if (size < 0 || size > 0xFFFFFFFFll) return false;
    unsigned long long last = static_cast<unsigned long long>(size);
    // The sorted part ends with its highest offset; only the tail (at most a
    // quarter of the table once it is large) needs a look. Sorting the whole
    // table here on every new content would make building a package with
    // many small files quadratic.
    const auto& table = file->mPending;
    const unsigned int sorted = table.sorted_count();
    for (unsigned int i = sorted ? sorted - 1 : 0; i < table.size(); ++i) {
        const unsigned long long pendingEnd = static_cast<unsigned long long>(table[i].first) + table[i].second->mSize;
        if (pendingEnd > last) last = pendingEnd;
    }
    // A hole may reach past the bytes on disk (a content removed before it
    // was written): what is appended must start after it, or a later content
    // placed in the hole would land on the appended one.
    for (const THole& hole : mHoles) {
        if (mPakFiles[hole.first.mDataFile] != file) continue;
        const unsigned long long holeEnd = static_cast<unsigned long long>(hole.first.mOffset) + hole.second;
        if (holeEnd > last) last = holeEnd;
    }
    if (last > 0xFFFFFFFFull) return false;
    end = static_cast<unsigned int>(last);
    return true;
}

// ---------------------------------------------------------------------------
// Holes

dtl::pair<unsigned int, unsigned int> CPakDFilesManager::_GetHole(unsigned int size) const
{
    const THole* best = nullptr;
    for (const THole& hole : mHoles) {
        const CPakFile* file = mPakFiles[hole.first.mDataFile];
        // A hole in a file that is not open for writing cannot take anything.
        if (!file->mFile || file->mReadOnly) continue;
        if (hole.second == size) return dtl::pair<unsigned int, unsigned int>(hole.first.mDataFile, hole.first.mOffset);
        if (hole.second > size && (!best || hole.second < best->second)) best = &hole;
    }
    if (best) return dtl::pair<unsigned int, unsigned int>(best->first.mDataFile, best->first.mOffset);
    return dtl::pair<unsigned int, unsigned int>(0xFFFFFFFFu, 0xFFFFFFFFu);
}

void CPakDFilesManager::_FillHole(unsigned int dataFile, unsigned int offset, unsigned int size)
{
    auto it = mHoles.find(THoleKey(dataFile, offset));
    if (it == mHoles.end()) return;
    const unsigned int remainder = it->second - size;
    mHoles.erase(it);
    if (remainder) pak::Insert(mHoles, THoleKey(dataFile, offset + size), remainder);
}

void CPakDFilesManager::_AddHole(unsigned int dataFile, unsigned int offset, unsigned int size)
{
    if (size == 0) return;
    for (THole& hole : mHoles) {
        if (hole.first.mDataFile == dataFile &&
            static_cast<unsigned long long>(hole.first.mOffset) + hole.second == offset) {
            hole.second += size;
            return;
        }
    }
    pak::Insert(mHoles, THoleKey(dataFile, offset), size);
}

// ---------------------------------------------------------------------------
// Entries

unsigned int CPakDFilesManager::_FindEntryIndex(const THashValue<4>& hash) const
{
    unsigned int first = 0;
    unsigned int count = mEntriesSorted;
    while (count > 0) {
        const unsigned int half = count / 2;
        if (mEntries[first + half].mPtr->mHash < hash) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    if (first < mEntriesSorted && mEntries[first].mPtr->mHash == hash) return first;
    for (unsigned int i = mEntriesSorted; i < mEntries.size(); ++i)
        if (mEntries[i].mPtr->mHash == hash) return i;
    return mEntries.size();
}

void CPakDFilesManager::_InsertEntry(TEntry* entry)
{
    unsigned int size = mEntries.size();
    if (mEntriesSorted < size && pak::TailTooLong(size, mEntriesSorted)) {
        dtl::__heapsort(mEntries.data(), size, dtl::TDefLessCompareHeapSort());
        mEntriesSorted = size;
    }
    const bool extendsSorted =
        mEntriesSorted == size && (size == 0 || !(entry->mHash < mEntries[size - 1].mPtr->mHash));
    if (!mEntries.push_back(TEntryPtr{entry})) return;
    if (extendsSorted) mEntriesSorted = size + 1;
}

void* CPakDFilesManager::FindEntry(const THashValue<4>& hash) const
{
    const unsigned int index = _FindEntryIndex(hash);
    return index < mEntries.size() ? mEntries[index].mPtr : nullptr;
}

bool CPakDFilesManager::_MakeKey(const unsigned char* data, unsigned int size, THashValue<4>& key) const
{
    // A binary resource document ends with the MD5 of everything before it.
    // That digest is its key only when it is right: a document with a stale
    // or forged trailer must not be taken for another content that carries
    // the same digest.
    if (size >= 20 && LoadU32(data) == kDocumentMagic) {
        const THashValue<4> trailer = THashValue<4>::FromBytes(data + size - 16);
        THashValue<4> body;
        ComputeMD5(data, size - 16, body);
        if (body == trailer) {
            key = trailer;
            return true;
        }
    }
    ComputeMD5(data, size, key);
    return false;
}

void CPakDFilesManager::SetStoreUncompressed(bool stored)
{
    mStoreUncompressed = stored;
    // The running stream keeps its level until it is restarted.
    if (mCompressor) {
        mCompressor->SetStored(stored);
        mCompressor->Reset(nullptr, true);
    }
}

bool CPakDFilesManager::_Compress(const unsigned char* data, unsigned int size)
{
    if (!mCompressed) {
        mCompressed = mem::New<CDynamicMemOutputStream>(kBlockSize);
        if (!mCompressed) return false;
    }
    if (!mCompressor) {
        mCompressed->mSize = 0;
        // Made detached so that the first stream already has the chosen level.
        mCompressor = mem::New<CCompressedOutputStream>(nullptr, kBlockSize, true);
        if (!mCompressor) return false;
        mCompressor->SetStored(mStoreUncompressed);
    }
    if (!mCompressor->IsOk()) {
        mCompressor->Reset(nullptr, true);
        mCompressed->mSize = 0;
        if (!mCompressor->Reset(mCompressed, true)) return false;
    }
    // The memory stream holds the block-size header written when the
    // compressor was attached; the content follows, and detaching finishes
    // the zlib stream with its last block.
    const bool ok = (size == 0 || mCompressor->Write(data, size) == size) && mCompressor->Reset(nullptr, true);
    if (!ok) {
        mCompressed->mSize = 0;
        mCompressor->Reset(mCompressed, true);
    }
    return ok;
}

void* CPakDFilesManager::AddNewEntry(const unsigned char* data, unsigned int size)
{
    if (!data && size) return nullptr;
    static const unsigned char kNothing = 0;
    if (!data) data = &kNothing;

    THashValue<4> key;
    _MakeKey(data, size, key);
    if (TEntry* existing = static_cast<TEntry*>(FindEntry(key))) {
        ++existing->mRefCount;
        return existing;
    }

    if (!_Compress(data, size)) return nullptr;
    const unsigned int stored = mCompressed->mSize;

    // Everything that can fail is had before any table changes.
    TEntry* entry = mEntryPool.New();
    TCacheFile* record = static_cast<TCacheFile*>(mem::Alloc(sizeof(TCacheFile), mem::kDefaultCategory));
    unsigned char* copy = static_cast<unsigned char*>(mem::Alloc(stored, mem::kDefaultCategory));
    auto fail = [&]() -> void* {
        if (entry) mEntryPool.Delete(entry);
        mem::Free(record);
        mem::Free(copy);
        mCompressed->mSize = 0;
        mCompressor->Reset(mCompressed, true);
        return nullptr;
    };
    if (!entry || !record || !copy || !mEntries.reserve(mEntries.size() + 1)) return fail();
    std::memcpy(copy, mCompressed->mData, stored);
    record->mData = copy;
    record->mSize = stored;

    unsigned int dataFile = 0xFFFFFFFFu;
    unsigned int offset = 0;
    const auto hole = _GetHole(stored);
    if (hole.first != 0xFFFFFFFFu) {
        dataFile = hole.first;
        offset = hole.second;
    } else {
        for (unsigned int n = 0; n < mPakFiles.size(); ++n) {
            CPakFile* file = mPakFiles[n];
            unsigned int end = 0;
            if (!file->mFile || file->mReadOnly || !_DataFileEnd(file, end)) continue;
            // Computed in 64 bits: a file close to 4 GiB must not wrap
            // around and take a content its offsets cannot address.
            if (static_cast<unsigned long long>(end) + stored < mMaxDataFileSize) {
                dataFile = n;
                offset = end;
                break;
            }
        }
    }
    if (dataFile == 0xFFFFFFFFu) {
        const unsigned int number = mPakFiles.size();
        CPakFile* file = _CreateDataFile(number);
        if (!file) return fail();
        if (!mPakFiles.push_back(file)) {
            _DestroyPakFile(file, false);
            return fail();
        }
        dataFile = number;
        offset = 0;
    }
    CPakFile* target = mPakFiles[dataFile];
    if (!pak::Insert(target->mPending, offset, record)) return fail();
    if (hole.first != 0xFFFFFFFFu) _FillHole(dataFile, offset, stored);
    target->mPendingBytes += stored;

    entry->mHash = key;
    entry->mOffset = offset;
    entry->mDataFile = dataFile;
    entry->mSize = size;
    entry->mStoredSize = stored;
    entry->mRefCount = 1;
    _InsertEntry(entry);

    mCompressed->mSize = 0;
    mCompressor->Reset(mCompressed, true);
    return entry;
}

bool CPakDFilesManager::RemoveEntry(void* handle)
{
    TEntry* entry = static_cast<TEntry*>(handle);
    if (!entry) return true;
    // A count of 0 means nobody is known to hold the entry; freeing it could
    // pull a content from under a file that still names it.
    if (entry->mRefCount != 1) {
        if (entry->mRefCount > 1) --entry->mRefCount;
        return true;
    }
    entry->mRefCount = 0;

    if (entry->mDataFile < mPakFiles.size()) {
        CPakFile* file = mPakFiles[entry->mDataFile];
        auto it = file->mPending.find(entry->mOffset);
        if (it != file->mPending.end()) {
            TCacheFile* record = it->second;
            file->mPendingBytes -= record->mSize;
            if (file->mCacheStream.mData == record->mData) file->mCacheStream = CMemInputStream();
            FreeCache(record);
            file->mPending.erase(it);
        }
        _AddHole(entry->mDataFile, entry->mOffset, entry->mStoredSize);
    }

    unsigned int index = _FindEntryIndex(entry->mHash);
    if (index >= mEntries.size() || mEntries[index].mPtr != entry)
        for (index = 0; index < mEntries.size() && mEntries[index].mPtr != entry; ++index) {}
    if (index < mEntries.size()) {
        mEntries.erase(mEntries.begin() + index);
        if (index < mEntriesSorted) --mEntriesSorted;
    }
    mEntryPool.Delete(entry);
    return true;
}

void CPakDFilesManager::ResetRefCounts()
{
    for (TEntryPtr& e : mEntries) e.mPtr->mRefCount = 0;
}

// ---------------------------------------------------------------------------
// Reading contents

IInputStream* CPakDFilesManager::GetInputStream(void* handle)
{
    const TEntry* entry = static_cast<const TEntry*>(handle);
    if (!entry || entry->mDataFile >= mPakFiles.size()) return nullptr;
    CPakFile* file = mPakFiles[entry->mDataFile];
    file->mCacheStream = CMemInputStream();
    _ReleaseHeld(file);
    auto it = file->mPending.find(entry->mOffset);
    if (it != file->mPending.end()) {
        file->mCacheStream = CMemInputStream(it->second->mData, it->second->mSize);
        return &file->mCacheStream;
    }
    if (!_OpenForReading(file) || file->mFile->Seek(entry->mOffset, SM_BEGIN) != 0) return nullptr;
    return static_cast<IInputStream*>(file->mFile);
}

unsigned int CPakDFilesManager::GetPendingBytes() const
{
    unsigned long long total = 0;
    for (const CPakFile* file : mPakFiles) total += file->mPendingBytes;
    return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned int>(total);
}

bool CPakDFilesManager::NeedFlush() const
{
    unsigned long long total = 0;
    for (const CPakFile* file : mPakFiles) total += file->mPendingBytes;
    return total > kFlushThreshold;
}

bool CPakDFilesManager::Flush()
{
    bool ok = true;
    for (CPakFile* file : mPakFiles)
        if (!file->mReadOnly && !_WritePending(file)) ok = false;
    return ok;
}

// ---------------------------------------------------------------------------
// The data-files block

bool CPakDFilesManager::Save(IOutputStream* stream)
{
    if (!stream || !WriteU32(stream, mMaxDataFileSize) || !WriteU32(stream, mPakFiles.size())) return false;
    if (mHoles.size() >= 2) mHoles.sort();
    mHoles.mSorted = mHoles.size();
    if (!WriteU32(stream, mHoles.size())) return false;
    for (const THole& hole : mHoles) {
        unsigned char record[kHoleRecordSize];
        StoreU32(record, hole.first.mDataFile);
        StoreU32(record + 4, hole.first.mOffset);
        StoreU32(record + 8, hole.second);
        if (stream->Write(record, kHoleRecordSize) != kHoleRecordSize) return false;
    }
    if (!WriteU32(stream, kTag) || !WriteU32(stream, mEntries.size())) return false;
    if (mEntriesSorted < mEntries.size() && mEntries.size() >= 2)
        dtl::__heapsort(mEntries.data(), mEntries.size(), dtl::TDefLessCompareHeapSort());
    mEntriesSorted = mEntries.size();
    for (const TEntryPtr& e : mEntries) {
        unsigned char record[kEntryRecordSize];
        e.mPtr->mHash.ToBytes(record);
        StoreU32(record + 16, e.mPtr->mOffset);
        StoreU32(record + 20, e.mPtr->mDataFile);
        StoreU32(record + 24, e.mPtr->mSize);
        StoreU32(record + 28, e.mPtr->mStoredSize);
        StoreU32(record + 32, e.mPtr->mRefCount);
        if (stream->Write(record, kEntryRecordSize) != kEntryRecordSize) return false;
    }
    return true;
}

void CPakDFilesManager::_Clear()
{
    for (CPakFile* file : mPakFiles) _DestroyPakFile(file, false);
    mPakFiles.clear();
    mHoles.clear();
    mEntries.clear();
    mEntriesSorted = 0;
    mEntryPool.ClearAll(nullptr);
}

bool CPakDFilesManager::Load(IInputStream* stream, bool readOnly)
{
    if (!stream) return false;
    auto fail = [this]() {
        _Clear();
        return false;
    };

    unsigned int maxSize = 0;
    if (!ReadU32(stream, maxSize)) return fail();
    mMaxDataFileSize = maxSize ? maxSize : kNoLimit;

    unsigned int dataFiles = 0;
    if (!ReadU32(stream, dataFiles) || dataFiles > kMaxDataFiles) return fail();
    if (!mPakFiles.reserve(dataFiles)) return fail();
    for (unsigned int n = 0; n < dataFiles; ++n) {
        CPakFile* file = _NewPakFile(n, readOnly);
        if (!file) return fail();
        (void)mPakFiles.push_back(file); // reserved above
        // A writer needs every data file (checked in full below); the first
        // that is missing ends the load before the others are tried.
        if (!readOnly && !QOR_CHECK(file->mFile != nullptr, "package data file %s is missing or cannot be opened",
                                    file->mFileId.GetFullNameNoCopy()))
            return fail();
    }

    unsigned int holes = 0;
    if (!ReadU32(stream, holes)) return fail();
    // Hints, capped so that a forged count reserves little: the tables grow
    // on demand and check it.
    (void)mHoles.reserve(holes < pak::kReserveCap ? holes : pak::kReserveCap);
    for (unsigned int i = 0; i < holes; ++i) {
        unsigned char record[kHoleRecordSize];
        if (!ReadExact(stream, record, kHoleRecordSize)) return fail();
        const THoleKey key(LoadU32(record), LoadU32(record + 4));
        const unsigned int size = LoadU32(record + 8);
        if (key.mDataFile >= dataFiles || size == 0 ||
            static_cast<unsigned long long>(key.mOffset) + size > 0xFFFFFFFFull)
            return fail();
        if (!mHoles.mVector.push_back(THole(key, size))) return fail();
    }
    mHoles.sort();
    for (unsigned int i = 1; i < mHoles.size(); ++i)
        if (mHoles[i].first == mHoles[i - 1].first) return fail();

    unsigned int entries = 0;
    if (!ReadU32(stream, entries)) return fail();
    if (entries == kTag && !ReadU32(stream, entries)) return fail();
    (void)mEntries.reserve(entries < pak::kReserveCap ? entries : pak::kReserveCap); // a hint, as above
    for (unsigned int i = 0; i < entries; ++i) {
        unsigned char record[kEntryRecordSize];
        if (!ReadExact(stream, record, kEntryRecordSize)) return fail();
        TEntry* entry = mEntryPool.New();
        if (!entry) return fail();
        entry->mHash = THashValue<4>::FromBytes(record);
        entry->mOffset = LoadU32(record + 16);
        entry->mDataFile = LoadU32(record + 20);
        entry->mSize = LoadU32(record + 24);
        entry->mStoredSize = LoadU32(record + 28);
        entry->mRefCount = LoadU32(record + 32);
        if (entry->mDataFile >= dataFiles ||
            static_cast<unsigned long long>(entry->mOffset) + entry->mStoredSize > 0xFFFFFFFFull) {
            mEntryPool.Delete(entry);
            return fail();
        }
        const unsigned int size = mEntries.size();
        const bool inOrder = mEntriesSorted == size && (size == 0 || !(entry->mHash < mEntries[size - 1].mPtr->mHash));
        if (!mEntries.push_back(TEntryPtr{entry})) {
            mEntryPool.Delete(entry);
            return fail();
        }
        if (inOrder) ++mEntriesSorted;
    }
    if (mEntriesSorted < mEntries.size())
        dtl::__heapsort(mEntries.data(), mEntries.size(), dtl::TDefLessCompareHeapSort());
    mEntriesSorted = mEntries.size();
    // Each content is listed once; two entries with one digest would leave
    // one of them unreachable and its reference count meaningless.
    for (unsigned int i = 1; i < mEntries.size(); ++i)
        if (mEntries[i].mPtr->mHash == mEntries[i - 1].mPtr->mHash) return fail();
    if (!readOnly && !_RangesFitDataFiles()) return fail();
    return true;
}

bool CPakDFilesManager::_RangesFitDataFiles() const
{
    // New contents go to a data file's end or into a hole: a data file that
    // is missing or shorter than what the block says it holds, or ranges
    // that overlap, would have new contents written over a content that a
    // record still names.
    struct TRange {
        unsigned long long mStart; // data-file number in the high word
        unsigned long long mEnd;
        bool mStored; // an entry (its bytes must be on disk), not a hole
        bool operator<(const TRange& o) const { return mStart < o.mStart; }
    };
    dtl::vector<TRange> ranges;
    if (!ranges.reserve(mEntries.size() + mHoles.size())) return false;
    auto add = [&](unsigned int dataFile, unsigned int offset, unsigned int size, bool stored) {
        const unsigned long long start = (static_cast<unsigned long long>(dataFile) << 32) | offset;
        return size == 0 || ranges.push_back(TRange{start, start + size, stored});
    };
    for (const TEntryPtr& e : mEntries)
        if (!add(e.mPtr->mDataFile, e.mPtr->mOffset, e.mPtr->mStoredSize, true)) return false;
    // A hole may lie past the end of the file: a content removed before it
    // was ever written leaves its reserved range as a hole.
    for (const THole& hole : mHoles)
        if (!add(hole.first.mDataFile, hole.first.mOffset, hole.second, false)) return false;
    if (ranges.size() >= 2) dtl::__heapsort(ranges.data(), ranges.size(), dtl::TDefLessCompareHeapSort());

    dtl::vector<long long> sizes;
    if (!sizes.resize(mPakFiles.size(), -1)) return false;
    for (unsigned int n = 0; n < mPakFiles.size(); ++n) {
        const CPakFile* file = mPakFiles[n];
        if (!file->mFile) return false;
        sizes[n] = file->mFile->GetSize();
    }
    for (unsigned int i = 0; i < ranges.size(); ++i) {
        const unsigned int n = static_cast<unsigned int>(ranges[i].mStart >> 32);
        const unsigned long long end = ranges[i].mEnd - (static_cast<unsigned long long>(n) << 32);
        if (!QOR_CHECK(!ranges[i].mStored || (sizes[n] >= 0 && end <= static_cast<unsigned long long>(sizes[n])),
                       "package data file %s is shorter than the contents it holds",
                       mPakFiles[n]->mFileId.GetFullNameNoCopy()))
            return false;
        if (!QOR_CHECK(i == 0 || ranges[i - 1].mEnd <= ranges[i].mStart,
                       "package data file %s: two stored ranges overlap", mPakFiles[n]->mFileId.GetFullNameNoCopy()))
            return false;
    }
    return true;
}

} // namespace qor::vyn::io
