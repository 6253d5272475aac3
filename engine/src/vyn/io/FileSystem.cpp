#include "vyn/io/FileSystem.h"

#include "sal/libc.h"
#include "vyn/mem/memory.h"

#include <new>

namespace qor::vyn::io {

CFileSystem* CFileSystem::sInstance = nullptr;

CFileSystem::CFileSystem() : mStdFileSystem(IStdFilesystem::Create()) {}

CFileSystem::~CFileSystem()
{
    IStdFilesystem::Destroy(mStdFileSystem);
}

CFileSystem* CFileSystem::GetInstance()
{
    if (!sInstance) {
        void* block = mem::Alloc(sizeof(CFileSystem), mem::kDefaultCategory);
        if (block)
            sInstance = new (block) CFileSystem();
    }
    return sInstance;
}

void CFileSystem::End()
{
    if (!sInstance)
        return;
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
    if (!fs)
        return;
    for (IFileSystem* mounted : mFileSystems)
        if (mounted == fs)
            return;
    mFileSystems.push_back(fs);
}

bool CFileSystem::RemoveFileSystem(IFileSystem* fs)
{
    for (unsigned int i = 0; i < mFileSystems.size(); ++i) {
        if (mFileSystems[i] != fs)
            continue;
        mFileSystems[i] = mFileSystems.back();
        mFileSystems.pop_back();
        return true;
    }
    return false;
}

CPath CFileSystem::FullPath(const CPath& path) const
{
    if (!path.IsRelative())
        return path;
    CPath full = mWorkingFolder;
    full.Compose(path);
    return full;
}

IFileSystem* CFileSystem::SearchFileSystem(const CPath& path, CPath& servedPath)
{
    const CPath full = FullPath(path);
    if (mFileSystems.empty()) {
        servedPath = full;
        return mStdFileSystem;
    }

    IFileSystem* best = nullptr;
    CPath bestRest;
    const char* text = full.c_str();
    const unsigned int length = full.GetLength();
    for (IFileSystem* fs : mFileSystems) {
        const CPath folder = fs->GetWorkingFolder();
        const unsigned int prefix = folder.GetLength();
        if (length < prefix || sal::StrCaseCompare(text, folder.c_str(), static_cast<int>(prefix)) != 0)
            continue;
        CPath rest;
        rest.Set(text + prefix, false);
        if (!best || rest.GetLength() < bestRest.GetLength()) {
            best = fs;
            bestRest = rest;
        }
    }
    if (best) {
        servedPath = bestRest;
        return best;
    }
    CPath relative = full;
    if (mStdFileSystem)
        relative.RelativeTo(mStdFileSystem->GetWorkingFolder());
    servedPath = relative;
    return mStdFileSystem;
}

IFileSystem* CFileSystem::SearchFileSystem(const CPath& path)
{
    CPath served;
    return SearchFileSystem(path, served);
}

IFileSystem* CFileSystem::Route(CFileId& id)
{
    const CPath path = id.mPath;
    return SearchFileSystem(path, id.mPath);
}

IInputStream* CFileSystem::OpenInputStream(const CFileId& id)
{
    CFileId served = id;
    IFileSystem* fs = Route(served);
    IInputStream* stream = fs ? fs->OpenInputStream(served) : nullptr;
    if (stream && !mInputStreams.insert(stream, fs)) {
        // A stream the stack cannot record could never be closed through it.
        fs->CloseInputStream(stream);
        return nullptr;
    }
    return stream;
}

IOutputStream* CFileSystem::OpenOutputStream(const CFileId& id, EOpenMode mode)
{
    CFileId served = id;
    IFileSystem* fs = Route(served);
    IOutputStream* stream = fs ? fs->OpenOutputStream(served, mode) : nullptr;
    if (stream && !mOutputStreams.insert(stream, fs)) {
        fs->CloseOutputStream(stream);
        return nullptr;
    }
    return stream;
}

bool CFileSystem::Close(IInputStream* stream)
{
    if (!stream)
        return true;
    auto it = mInputStreams.find(stream);
    if (it == mInputStreams.end())
        return false;
    IFileSystem* owner = it->second ? it->second : mStdFileSystem;
    mInputStreams.erase(it);
    return owner->CloseInputStream(stream);
}

bool CFileSystem::Close(IOutputStream* stream)
{
    if (!stream)
        return true;
    auto it = mOutputStreams.find(stream);
    if (it == mOutputStreams.end())
        return false;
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
    return GetFileSize(id, size) ? size : 0;
}

THashValue<4> CFileSystem::GetFileMD5(const CFileId& id)
{
    THashValue<4> digest;
    if (!GetFileMD5(id, digest))
        digest = THashValue<4>();
    return digest;
}

TDateTime CFileSystem::GetFileModifiedTime(const CFileId& id)
{
    TDateTime time;
    if (!GetFileModifiedTime(id, time))
        time = TDateTime::MIN_DATE;
    return time;
}

bool CFileSystem::Flush()
{
    bool ok = true;
    for (IFileSystem* fs : mFileSystems)
        if (!fs->Flush())
            ok = false;
    return ok;
}

bool CFileSystem::CreatePath(const CPath& folder)
{
    if (folder.IsEmpty() || !mStdFileSystem)
        return false;
    CreateFullPath(FullPath(folder));
    return true;
}

void CFileSystem::CreateFullPath(const CPath& full)
{
    // The parents are already full paths: composing them with the working
    // folder again would double a relative working folder.
    if (full.IsEmpty() || mStdFileSystem->CreateFolder(full))
        return;
    if (!full.IsRoot())
        CreateFullPath(full.GetParent());
    mStdFileSystem->CreateFolder(full);
}

} // namespace qor::vyn::io
