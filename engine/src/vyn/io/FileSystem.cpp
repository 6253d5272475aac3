/*
 * Routes file requests to one of the mounted file systems or to the standard one. A path is made
 * full against the working folder, then compared with the working folders of the mounts; the
 * longest match serves it, under the path left after that prefix. Opened streams are recorded with
 * the file system that made them, so a close reaches the same owner even if the mounts have
 * changed. The single instance is created on first request and lives until End, and Init sets the
 * folder that relative paths build on.
 */
#include "vyn/io/FileSystem.h"

#include "sal/libc.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"

#include <new>

namespace qor::vyn::io {

CFileSystem* CFileSystem::sInstance = nullptr;

CFileSystem::CFileSystem() : mStdFileSystem(IStdFilesystem::Create()) {}

CFileSystem::~CFileSystem() { IStdFilesystem::Destroy(mStdFileSystem); }

CFileSystem* CFileSystem::GetInstance()
{
    if (!sInstance) {
        void* block = mem::Alloc(sizeof(CFileSystem), mem::kDefaultCategory);
        // After a failed allocation sInstance stays null, so the caller gets null and the next
        // call tries again.
        if (block) sInstance = new (block) CFileSystem();
    }
    return sInstance;
}

void CFileSystem::End()
{
    if (!sInstance) return;
    // The object was built in place in a mem::Alloc block, so it is destroyed by hand before the
    // block is freed.
    sInstance->~CFileSystem();
    mem::Free(sInstance);
    sInstance = nullptr;
}

bool CFileSystem::Init(const CPath& workingFolder)
{
    mWorkingFolder = workingFolder.IsEmpty() && mStdFileSystem ? mStdFileSystem->GetWorkingFolder() : workingFolder;
    return true;
}

void CFileSystem::AddFileSystem(IFileSystem* fs)
{
    if (!fs) return;
    for (const TMount& mounted : mFileSystems)
        if (mounted.mFileSystem == fs) return;
    // Serial 0 stands for the standard file system in resolved answers.
    if (++mMountSerial == 0) ++mMountSerial;
    // Mounting has no result to report: a mount the list has no room for is
    // logged and left out.
    (void)QOR_CHECK(mFileSystems.push_back(TMount{fs, mMountSerial}) != nullptr,
                    "cannot mount a file system: out of memory");
}

bool CFileSystem::RemoveFileSystem(IFileSystem* fs)
{
    for (unsigned int i = 0; i < mFileSystems.size(); ++i) {
        if (mFileSystems[i].mFileSystem != fs) continue;
        // The last mount fills the gap, which changes the order of the list. Order matters only in
        // Choose, where the earlier of two equally long matches wins.
        mFileSystems[i] = mFileSystems.back();
        mFileSystems.pop_back();
        return true;
    }
    return false;
}

CPath CFileSystem::FullPath(const CPath& path) const
{
    if (!path.IsRelative()) return path;
    CPath full = mWorkingFolder;
    full.Compose(path);
    return full;
}

const CFileSystem::TMount* CFileSystem::Choose(const CPath& full, CPath& servedPath) const
{
    const TMount* best = nullptr;
    CPath bestRest;
    const char* text = full.c_str();
    const unsigned int length = full.GetLength();
    for (const TMount& mount : mFileSystems) {
        const CPath folder = mount.mFileSystem->GetWorkingFolder();
        const unsigned int prefix = folder.GetLength();
        if (length < prefix || sal::StrCaseCompare(text, folder.c_str(), static_cast<int>(prefix)) != 0) continue;
        CPath rest;
        rest.Set(text + prefix, false);
        // The shortest rest means the longest matching prefix. For "c:/game/data/maps/", a mount
        // at "c:/game/" leaves 10 characters and one at "c:/game/data/" leaves 5, so the second
        // wins.
        if (!best || rest.GetLength() < bestRest.GetLength()) {
            best = &mount;
            bestRest = rest;
        }
    }
    if (best) {
        servedPath = bestRest;
        return best;
    }
    CPath relative = full;
    if (mStdFileSystem) relative.RelativeTo(mStdFileSystem->GetWorkingFolder());
    servedPath = relative;
    // Null means that no mount matched: the caller falls back to the standard file system, for
    // which servedPath was made relative to its own working folder.
    return nullptr;
}

IFileSystem* CFileSystem::SearchFileSystem(const CPath& path, CPath& servedPath) const
{
    const CPath full = FullPath(path);
    // With nothing mounted, the standard file system gets the full path as it is, not one relative
    // to its folder.
    if (mFileSystems.empty()) {
        servedPath = full;
        return mStdFileSystem;
    }
    const TMount* mount = Choose(full, servedPath);
    return mount ? mount->mFileSystem : mStdFileSystem;
}

IFileSystem* CFileSystem::SearchFileSystem(const CPath& path) const
{
    CPath served;
    return SearchFileSystem(path, served);
}

IFileSystem* CFileSystem::Route(CFileId& id) const
{
    // The id is rewritten in place, so the path is copied to keep input and output apart. Callers
    // pass a copy of their own id.
    const CPath path = id.mPath;
    return SearchFileSystem(path, id.mPath);
}

bool CFileSystem::Resolve(const CFileId& id, TResolvedFile& out) const
{
    out = TResolvedFile();
    out.mServed = id;
    const CPath full = FullPath(id.mPath);
    const TMount* mount = nullptr;
    if (mFileSystems.empty())
        out.mServed.mPath = full;
    else
        mount = Choose(full, out.mServed.mPath);
    out.mFileSystem = mount ? mount->mFileSystem : mStdFileSystem;
    out.mMount = mount ? mount->mSerial : 0;
    if (!out.mFileSystem) {
        // A failed answer is blanked, so IsCurrent refuses it later.
        out = TResolvedFile();
        return false;
    }
    return true;
}

bool CFileSystem::IsCurrent(const TResolvedFile& file) const
{
    if (!file.mFileSystem) return false;
    // An answer goes stale once its mount is removed. Mounting the same file system again gives it
    // a new serial, so the old answer still does not match. Pointers are only compared here, so a
    // file system that is gone is not touched.
    if (file.mMount == 0) return file.mFileSystem == mStdFileSystem;
    for (const TMount& mount : mFileSystems)
        if (mount.mSerial == file.mMount) return mount.mFileSystem == file.mFileSystem;
    return false;
}

IInputStream* CFileSystem::OpenInputStream(const TResolvedFile& file)
{
    if (!IsCurrent(file)) return nullptr;
    IFileSystem* fs = file.mFileSystem;
    IInputStream* stream = fs->OpenInputStream(file.mServed);
    if (stream && !mInputStreams.insert(stream, fs)) {
        // A stream the stack cannot record could never be closed through it.
        static_cast<void>(fs->CloseInputStream(stream)); // refused either way
        return nullptr;
    }
    return stream;
}

IInputStream* CFileSystem::OpenInputStream(const CFileId& id)
{
    TResolvedFile file;
    return Resolve(id, file) ? OpenInputStream(file) : nullptr;
}

IOutputStream* CFileSystem::OpenOutputStream(const CFileId& id, EOpenMode mode)
{
    CFileId served = id;
    IFileSystem* fs = Route(served);
    IOutputStream* stream = fs ? fs->OpenOutputStream(served, mode) : nullptr;
    if (stream && !mOutputStreams.insert(stream, fs)) {
        // Nothing was written yet; the open itself is what failed.
        (void)fs->CloseOutputStream(stream);
        return nullptr;
    }
    return stream;
}

bool CFileSystem::Close(IInputStream* stream)
{
    if (!stream) return true;
    auto it = mInputStreams.find(stream);
    // A stream that was not opened here, or was already closed, is refused without being touched;
    // null counts as closed.
    if (it == mInputStreams.end()) return false;
    IFileSystem* owner = it->second ? it->second : mStdFileSystem;
    // The record goes before the owner closes the stream, so it is forgotten even if that close
    // fails. The owner is read first because erasing ends the use of the iterator.
    mInputStreams.erase(it);
    return owner->CloseInputStream(stream);
}

bool CFileSystem::Close(IOutputStream* stream)
{
    if (!stream) return true;
    auto it = mOutputStreams.find(stream);
    if (it == mOutputStreams.end()) return false;
    IFileSystem* owner = it->second ? it->second : mStdFileSystem;
    mOutputStreams.erase(it);
    return owner->CloseOutputStream(stream);
}

bool CFileSystem::FileExists(const CFileId& id)
{
    CFileId served = id;
    IFileSystem* fs = Route(served);
    return fs && fs->FileExists(served);
}

bool CFileSystem::RemoveFile(const CFileId& id)
{
    CFileId served = id;
    IFileSystem* fs = Route(served);
    return fs && fs->RemoveFile(served);
}

bool CFileSystem::GetFileSize(const CFileId& id, unsigned int& out)
{
    CFileId served = id;
    IFileSystem* fs = Route(served);
    return fs && fs->GetFileSize(served, out);
}

bool CFileSystem::GetFileMD5(const CFileId& id, THashValue<4>& out)
{
    CFileId served = id;
    IFileSystem* fs = Route(served);
    return fs && fs->GetFileMD5(served, out);
}

bool CFileSystem::GetFileModifiedTime(const CFileId& id, TDateTime& out)
{
    CFileId served = id;
    IFileSystem* fs = Route(served);
    return fs && fs->GetFileModifiedTime(served, out);
}

bool CFileSystem::GetUniqueId(const CFileId& id, TUniqueId* out)
{
    CFileId served = id;
    IFileSystem* fs = Route(served);
    return fs && out && fs->GetUniqueId(served, out);
}

unsigned int CFileSystem::GetFileSize(const CFileId& id)
{
    unsigned int size = 0;
    // A missing file and an empty one both give 0; the overload with an out parameter tells them
    // apart.
    return GetFileSize(id, size) ? size : 0;
}

THashValue<4> CFileSystem::GetFileMD5(const CFileId& id)
{
    THashValue<4> digest;
    // The digest is reset on failure, so nothing a failed call may have left in it is returned.
    if (!GetFileMD5(id, digest)) digest = THashValue<4>();
    return digest;
}

TDateTime CFileSystem::GetFileModifiedTime(const CFileId& id)
{
    TDateTime time;
    if (!GetFileModifiedTime(id, time)) time = TDateTime::MIN_DATE;
    return time;
}

bool CFileSystem::Flush()
{
    bool ok = true;
    for (const TMount& mount : mFileSystems)
        if (!mount.mFileSystem->Flush()) ok = false;
    return ok;
}

bool CFileSystem::CreatePath(const CPath& folder)
{
    if (folder.IsEmpty() || !mStdFileSystem) return false;
    CreateFullPath(FullPath(folder));
    // True means that creation was tried, not that the folder now exists.
    return true;
}

void CFileSystem::CreateFullPath(const CPath& full)
{
    // The parents are already full paths: composing them with the working
    // folder again would double a relative working folder.
    if (full.IsEmpty() || mStdFileSystem->CreateFolder(full)) return;
    // The recursion climbs until a folder can be made or the root is reached, then each level is
    // tried again on the way back. If only "a/" exists, "a/b/c/" fails at first, "a/b/" is made,
    // and the second try makes "a/b/c/".
    if (!full.IsRoot()) CreateFullPath(full.GetParent());
    // Whoever writes below the folder learns whether it exists.
    static_cast<void>(mStdFileSystem->CreateFolder(full));
}

} // namespace qor::vyn::io
