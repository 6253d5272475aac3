// The package's file-system operations: opening, storing, removing, listing
// and describing files of the catalogue.

#include "vyn/io/PackagerFileSystem.h"

#include <new>

#include "vyn/Notify.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PakCommon.h"
#include "vyn/io/PakSortedTable.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/CompressedInputStream.h"
#include "vyn/streams/DynamicMemOutputStream.h"

namespace qor::vyn::io {

namespace {

// The id of a package header: extension "pakh", and the stack's working
// folder when it names none.
CFileId HeaderId(const CFileSystem& stack, CFileId id)
{
    id.mFileName.SetExtension("pakh");
    if (id.mPath.IsEmpty()) id.mPath = stack.GetWorkingFolder();
    return id;
}

} // namespace

// ---------------------------------------------------------------------------
// Life cycle

CPackagerFileSystem::CPackagerFileSystem(CFileSystem* stack, const CFileId& id, const CPath& baseFolder)
    : mStack(stack), mFileId(id), mBaseFolder(baseFolder.GetText().GetNS()), mReadOnly(true), mHeaderDirty(false),
      mDataFiles(stack, id.mPath, id.mFileName.GetName(), CPakDFilesManager::kNoLimit)
{
    mInStream = mem::New<CCompressedInputStream>(nullptr);
    // A fixed size that always fits: a refused pool would hand out nothing,
    // and reading the header would fail as when memory runs out.
    (void)mFolderPool.Init(kFolderPageBytes, "CPackagerFileSystem::Folders");
    mHeaderRead = _ReadHeader();
}

CPackagerFileSystem::CPackagerFileSystem(CFileSystem* stack, const CFileId& id, unsigned int maxDataFileSize)
    : mStack(stack), mFileId(id), mReadOnly(false), mHeaderDirty(true),
      mDataFiles(stack, id.mPath, id.mFileName.GetName(),
                 maxDataFileSize ? maxDataFileSize : CPakDFilesManager::kNoLimit)
{
    // The content buffer grows with what is written: a package opened only
    // to be read or changed in its catalogue never fills 256 KiB.
    mOutStream = mem::New<CDynamicMemOutputStream>(0u);
    mInStream = mem::New<CCompressedInputStream>(nullptr);
    (void)mFolderPool.Init(kFolderPageBytes, "CPackagerFileSystem::Folders"); // as above
    IStdFilesystem* fs = pak::StdFs(mStack);
    const bool existed = fs && fs->FileExists(mFileId);
    mHeaderRead = _ReadHeader();
    // A header that is there but cannot be used must not be replaced by an
    // empty catalogue, nor its data files by new contents: the package is
    // refused and never writes.
    if (!mHeaderRead && existed) mReadOnly = true;
}

CPackagerFileSystem::~CPackagerFileSystem()
{
    // A failed write is logged where it happens; a destructor has no one
    // to tell.
    if (!mReadOnly) (void)_FlushHeader(true);
    mem::Delete(mOutStream);
    mem::Delete(mInStream);
    _DropDecoded();
    _ClearCatalogue();
}

CPackagerFileSystem::CFolder* CPackagerFileSystem::_NewFolder() { return mFolderPool.New(); }

void CPackagerFileSystem::_DeleteFolder(CFolder* folder) { mFolderPool.Delete(folder); }

void CPackagerFileSystem::_ClearCatalogue()
{
    for (auto& pair : mFolders) _DeleteFolder(pair.second);
    mFolders.clear();
}

IFileSystem* CreatePackagerFilesystemForReading(CFileSystem& stack, CFileId id, CPath baseFolder)
{
    id = HeaderId(stack, id);
    IStdFilesystem* fs = pak::StdFs(&stack);
    if (!fs || !fs->FileExists(id)) return nullptr;
    return mem::New<CPackagerFileSystem>(&stack, id, baseFolder);
}

IFileSystem* CreatePackagerFilesystemForWritting(CFileSystem& stack, CFileId id, unsigned int maxDataFileSize)
{
    id = HeaderId(stack, id);
    IStdFilesystem* fs = pak::StdFs(&stack);
    if (!fs) return nullptr;
    CPackagerFileSystem* package = mem::New<CPackagerFileSystem>(&stack, id, maxDataFileSize);
    if (!package) return nullptr;
    if (package->IsReadOnly()) {
        QOR_CHECK(false, "package %s has a damaged header; it is left as it is", id.GetFullNameNoCopy());
        DestroyPackagerFilesystem(package);
        return nullptr;
    }
    if (!package->HeaderWasRead())
        static_cast<void>(
            fs->CreateFolder(id.mPath)); // a new package whose folder cannot be made fails when it is first written
    return package;
}

void DestroyPackagerFilesystem(IFileSystem* fs)
{
    if (!fs) return;
    auto* package = static_cast<CPackagerFileSystem*>(fs);
    if (CFileSystem* stack = package->GetStack())
        static_cast<void>(stack->RemoveFileSystem(fs)); // gone either way: it is deleted next
    mem::Delete(package);
}

// ---------------------------------------------------------------------------
// Catalogue lookups

CPackagerFileSystem::CFolder* CPackagerFileSystem::_FindFolder(const HStrNS& key) const
{
    auto it = mFolders.find(key);
    return it == mFolders.end() ? nullptr : it->second;
}

const CPackagerFileSystem::CFolder* CPackagerFileSystem::FindFolder(const CPath& path) const
{
    return _FindFolder(path.GetText().GetNS());
}

CPackagerFileSystem::TFileRecord* CPackagerFileSystem::_FindRecord(const CFileId& id, CFolder** folderOut) const
{
    CFolder* folder = _FindFolder(id.mPath.GetText().GetNS());
    if (folderOut) *folderOut = folder;
    if (!folder) return nullptr;
    auto it = folder->mFiles.find(CFileIdNS(id));
    return it == folder->mFiles.end() ? nullptr : it;
}

bool CPackagerFileSystem::_CreateFolder(const CPath& path)
{
    if (mReadOnly || !path.IsRelative()) return false;
    const HStrNS key = path.GetText().GetNS();
    if (_FindFolder(key)) return true;
    const CPath parent = path.GetParent();
    if (parent != path) {
        if (!_CreateFolder(parent)) return false;
        CFolder* parentFolder = _FindFolder(parent.GetText().GetNS());
        if (!parentFolder || !parentFolder->mSubFolders.push_back(path.GetName())) return false;
    }
    CFolder* folder = _NewFolder();
    if (!folder) return false;
    folder->mParent = parent.GetText().GetNS();
    if (!pak::Insert(mFolders, key, folder)) {
        _DeleteFolder(folder);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Reading

const CPackagerFileSystem::TDecoded* CPackagerFileSystem::_FindDecoded(const void* entry) const
{
    for (const TDecoded& decoded : mDecoded)
        if (decoded.mEntry == entry) return &decoded;
    return nullptr;
}

const CPackagerFileSystem::TDecoded* CPackagerFileSystem::_KeepDecoded(const void* entry, unsigned int size)
{
    if (size == 0 || size > kMaxDecodedContent || !mDecoded.reserve(mDecoded.size() + 1)) return nullptr;
    auto* data = static_cast<unsigned char*>(mem::AllocUnfilled(size, mem::kDefaultCategory));
    if (!data) return nullptr;
    unsigned int filled = 0;
    while (filled < size) {
        const unsigned int got = mInStream->Read(data + filled, size - filled);
        if (got == 0) break;
        filled += got;
    }
    if (filled != size) {
        mem::Free(data);
        return nullptr;
    }
    while (!mDecoded.empty() && (mDecodedBytes + size > kMaxDecodedTotal || mDecoded.size() >= kMaxDecodedCount)) {
        mDecodedBytes -= mDecoded.front().mSize;
        mem::Free(mDecoded.front().mData);
        mDecoded.erase(mDecoded.begin());
    }
    (void)mDecoded.push_back(TDecoded{entry, data, size}); // reserved above
    mDecodedBytes += size;
    return &mDecoded.back();
}

void CPackagerFileSystem::_DropDecoded()
{
    for (TDecoded& decoded : mDecoded) mem::Free(decoded.mData);
    mDecoded.clear();
    mDecodedBytes = 0;
}

IInputStream* CPackagerFileSystem::OpenInputStream(const CFileId& id)
{
    TFileRecord* record = _FindRecord(id);
    if (!record || mOpenState != OS_IDLE || !mInStream || !record->second.mEntry) return nullptr;
    void* entry = record->second.mEntry;
    const unsigned int size = mDataFiles.GetSize(entry);
    const TDecoded* decoded = mReadOnly ? _FindDecoded(entry) : nullptr;
    // A content that cannot be decoded is reported as a failed open; its
    // record stays, so a damaged data file never costs the catalogue a file.
    if (!decoded && !mInStream->Reset(mDataFiles.GetInputStream(entry))) {
        static_cast<void>(mInStream->Reset(nullptr)); // letting go of the source always succeeds
        return nullptr;
    }
    if (!decoded && mReadOnly && size <= kMaxDecodedContent) {
        decoded = _KeepDecoded(entry, size);
        if (decoded) {
            static_cast<void>(mInStream->Reset(nullptr)); // the data file is done with
        } else if (!mInStream->Reset(mDataFiles.GetInputStream(entry))) {
            // Not kept: read from its start again, as a package that keeps
            // nothing would.
            static_cast<void>(mInStream->Reset(nullptr));
            return nullptr;
        }
    }
    mOpenFile = record->first;
    mOpenState = OS_READING;
    if (decoded) {
        mDecodedIn = CMemInputStream(decoded->mData, decoded->mSize);
        mBoundedIn = CBoundedInputStream(&mDecodedIn, size);
        return &mBoundedIn;
    }
    // A stored form that decodes to more than the recorded size (a damaged
    // data file) must not hand out bytes past the file.
    mBoundedIn = CBoundedInputStream(mInStream, size);
    return &mBoundedIn;
}

bool CPackagerFileSystem::CloseInputStream(IInputStream* stream)
{
    if (!stream || stream != &mBoundedIn || mOpenState != OS_READING) return false;
    mBoundedIn = CBoundedInputStream();
    mDecodedIn = CMemInputStream();
    static_cast<void>(mInStream->Reset(nullptr)); // letting go of the source always succeeds
    mOpenFile = CFileIdNS();
    mOpenState = OS_IDLE;
    return true;
}

// ---------------------------------------------------------------------------
// Writing

IOutputStream* CPackagerFileSystem::OpenOutputStream(const CFileId& id, EOpenMode mode)
{
    if (mReadOnly || !mOutStream || mode == OM_APPEND || mOpenState != OS_IDLE) return nullptr;
    // A name the header cannot hold would make every later header write
    // fail; such a file is refused before anything is stored.
    if (id.mPath.GetLength() > kMaxIdLength || id.mFileName.mName.GetLength() > kMaxIdLength ||
        id.mFileName.mExt.GetLength() > kMaxIdLength)
        return nullptr;
    // A file whose folder cannot be in the catalogue (an absolute path) could
    // never be recorded: refuse it now rather than drop its bytes at close.
    if (!_CreateFolder(id.mPath)) return nullptr;
    mOpenFile = CFileIdNS(id);
    mOpenState = OS_WRITING;
    mOutStream->mSize = 0;
    return mOutStream;
}

bool CPackagerFileSystem::CloseOutputStream(IOutputStream* stream)
{
    if (!stream || stream != mOutStream || mOpenState != OS_WRITING) return false;
    const CFileIdNS key = mOpenFile;
    void* entry = mDataFiles.AddNewEntry(mOutStream->mData, mOutStream->mSize);
    mOpenFile = CFileIdNS();
    mOpenState = OS_IDLE;
    mOutStream->mSize = 0;
    if (!QOR_CHECK(entry != nullptr, "package %s: %s could not be stored", mFileId.GetFullNameNoCopy(),
                   key.GetFullNameNoCopy()))
        return false;

    // The folder made at open may have gone since (removing the folder's
    // last other file takes an empty folder away): make it again.
    CFolder* folder = _FindFolder(key.mPath);
    if (!folder && _CreateFolder(key.mFileId.mPath)) folder = _FindFolder(key.mPath);
    if (!folder) {
        mDataFiles.RemoveEntry(entry);
        return false;
    }
    auto it = folder->mFiles.find(key);
    if (it == folder->mFiles.end()) {
        CFileInfo info;
        info.mModified = TDateTime::Now();
        info.mEntry = entry;
        if (!pak::Insert(folder->mFiles, key, info)) {
            mDataFiles.RemoveEntry(entry);
            return false;
        }
        mHeaderDirty = true;
    } else if (it->second.mEntry == entry) {
        // The same content again: the record stays as it was.
        mDataFiles.RemoveEntry(entry);
    } else {
        if (it->second.mEntry) mDataFiles.RemoveEntry(it->second.mEntry);
        it->second.mEntry = entry;
        it->second.mModified = TDateTime::Now();
        mHeaderDirty = true;
    }
    return _FlushHeader(false);
}

bool CPackagerFileSystem::RemoveFile(const CFileId& id)
{
    if (mReadOnly) return false;
    CFolder* folder = nullptr;
    TFileRecord* record = _FindRecord(id, &folder);
    if (!record || (mOpenState != OS_IDLE && record->first == mOpenFile)) return false;
    if (record->second.mEntry) mDataFiles.RemoveEntry(record->second.mEntry);
    folder->mFiles.erase(record);

    // Take away every folder left empty, walking up towards the root.
    HStrNS key = id.mPath.GetText().GetNS();
    while (folder && folder->mFiles.empty() && folder->mSubFolders.empty()) {
        const HStrNS parentKey = folder->mParent;
        auto it = mFolders.find(key);
        if (it == mFolders.end() || it->second != folder) break;
        mFolders.erase(it);
        _DeleteFolder(folder);
        CFolder* parent = _FindFolder(parentKey);
        if (!parent || parentKey == key) break;
        const HStrNS name = CPath(key.c_str(), false).GetName().GetNS();
        for (HStrCS* child = parent->mSubFolders.begin(); child != parent->mSubFolders.end(); ++child) {
            if (child->GetNS() == name) {
                parent->mSubFolders.erase(child);
                break;
            }
        }
        folder = parent;
        key = parentKey;
    }
    mHeaderDirty = true;
    return _FlushHeader(false);
}

bool CPackagerFileSystem::Flush() { return _FlushHeader(true); }

// ---------------------------------------------------------------------------
// Queries

bool CPackagerFileSystem::FileExists(const CFileId& id) { return _FindRecord(id) != nullptr; }

bool CPackagerFileSystem::GetFileSize(const CFileId& id, unsigned int& out)
{
    const TFileRecord* record = _FindRecord(id);
    if (!record || !record->second.mEntry) return false;
    out = mDataFiles.GetSize(record->second.mEntry);
    return true;
}

bool CPackagerFileSystem::GetFileMD5(const CFileId& id, THashValue<4>& out)
{
    const TFileRecord* record = _FindRecord(id);
    if (!record || !record->second.mEntry) return false;
    out = mDataFiles.GetHash(record->second.mEntry);
    return true;
}

bool CPackagerFileSystem::GetFileModifiedTime(const CFileId& id, TDateTime& out)
{
    const TFileRecord* record = _FindRecord(id);
    if (!record) return false;
    out = record->second.mModified;
    return true;
}

bool CPackagerFileSystem::GetUniqueId(const CFileId& id, TFileUniqueId* out)
{
    if (!out) return false;
    out->mFile = id;
    out->mContainer = mFileId;
    out->mOffset = 0;
    const TFileRecord* record = _FindRecord(id);
    if (!record || !record->second.mEntry) return false;
    out->mOffset = mDataFiles.GetOffset(record->second.mEntry);
    return true;
}

bool CPackagerFileSystem::EnumeratePath(const CPath& path, dtl::vector<CFileName>& files,
                                        dtl::vector<CPath>& folders) const
{
    CFolder* folder = _FindFolder(path.GetText().GetNS());
    if (!folder) return true;
    for (TFileRecord& record : folder->mFiles) {
        // The name as it was stored, not the key's spelling.
        if (!files.push_back(record.first.mFileId.mFileName)) return false;
    }
    for (const HStrCS& name : folder->mSubFolders)
        if (!folders.push_back(CPath(name.c_str(), true))) return false;
    return true;
}

CPath CPackagerFileSystem::GetWorkingFolder() const { return mFileId.mPath; }

} // namespace qor::vyn::io
