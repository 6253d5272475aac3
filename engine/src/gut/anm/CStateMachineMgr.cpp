#include "gut/anm/CStateMachineMgr.h"

#include <cstring>

#include "QVMemory.h"
#include "gut/anm/CStateMachine.h"
#include "gut/anm/CStateMachineRes.h"
#include "gut/anm/ReadBlock.h"
#include "gut/anm/StateMachineBindings.h"
#include "gut/anm/StateMachineCommands.h"
#include "kxAnimFileLookup.h"
#include "kxAnimSource.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxManager.h"
#include "kxNodeRegistration.h"
#include "vyn/io/FileSystem.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/Stream.h"

namespace qor {

namespace {

// The runtime's memory comes from the engine's current pool.
constexpr int kCurrentPool = 2;

void* qorAlloc(size_t size) { return vyn::mem::AlignedAlloc(static_cast<unsigned int>(size), 16, kCurrentPool); }
void* qorAlignedAlloc(size_t size, size_t alignment)
{
    return vyn::mem::AlignedAlloc(static_cast<unsigned int>(size), static_cast<unsigned int>(alignment), kCurrentPool);
}
void* qorCalloc(size_t size)
{
    void* p = qorAlloc(size);
    if (p) std::memset(p, 0, size);
    return p;
}
void qorDeAlloc(void* p) { vyn::mem::AlignedFree(p); }
void* qorMemCpy(void* dst, const void* src, size_t size) { return std::memcpy(dst, src, size); }

const QVP::Memory::Config kMemoryConfig{qorAlloc, qorAlignedAlloc, qorCalloc, qorDeAlloc, qorMemCpy, qorMemCpy};

// The managers whose Init started the runtime and that have not ended yet:
// the runtime is one per process (its registries are the library's own), so
// the first of them starts it and the last one stops it.
std::uint32_t sRuntimeUsers = 0;

// A clip block goes back through its format's dislocate.
void FreeClip(KX::AnimSourceBase* clip)
{
    (void)clip->dislocate();
    QVP::Memory::memFree(clip);
}

// One reference less on a clip of the table; at none the clip is freed and
// leaves the table (true).
template <class TTable> bool DropClip(TTable& table, KX::AnimSourceBase* clip)
{
    for (auto& c : table)
        if (c.mInfo.mClip == clip) {
            if (--c.mInfo.mRefCount > 0) return false;
            FreeClip(clip);
            table.erase(&c);
            return true;
        }
    return false;
}

} // namespace

CStateMachineMgr::CStateMachineMgr()
{
    mBindings = vyn::mem::New<CStateMachineBindings>(*this);
    if (mBindings) (void)mBindings->Load();
}

CStateMachineMgr::~CStateMachineMgr()
{
    mBundles.clear();
    End();
    if (mBindings) {
        (void)mBindings->Unload();
        vyn::mem::Delete(mBindings);
        mBindings = nullptr;
    }
}

bool CStateMachineMgr::Init()
{
    bool ok = !mRuntimeStarted;
    if (ok && sRuntimeUsers > 0) {
        // Another manager started the runtime: its registries serve this
        // one as they are, and the clip callbacks find each bundle's manager.
        mRuntimeStarted = true;
        ++sRuntimeUsers;
    } else if (ok) {
        ok = KX::Manager::initKalvexLib(&kMemoryConfig, nullptr, nullptr);
        if (ok) {
            mRuntimeStarted = true;
            ++sRuntimeUsers;
            // Locating a network checks its nodes against the dispatcher's
            // tasks, so they are known before the first bundle is read.
            ok = KX::registerNodeLibrary() && KX::CoreTaskIDs::registerQVCoreTasks(KX::DispatcherBasic::registerTask);
            if (ok) KX::Manager::initAnimFileHandlingFunctions(networkAnimLoader, networkAnimUnLoader);
        }
    }
    if (!mCommands) mCommands = vyn::mem::New<CStateMachineCommands>(*this);
    mOffsetCounter = 0;
    mReleasedOffsets.clear();
    return ok;
}

void CStateMachineMgr::End()
{
    mBundles.clear();
    // Clips still listed when the runtime stops would never be released.
    for (TPackClip& c : mPackClips) FreeClip(c.mInfo.mClip);
    for (TStdClip& c : mStdClips) FreeClip(c.mInfo.mClip);
    mPackClips.clear();
    mStdClips.clear();
    for (TClipName& c : mClipNames) c = TClipName();
    mUnkeptClipName = vyn::io::CFileName();
    mNextClipName = 0;
    if (mRuntimeStarted) {
        mRuntimeStarted = false;
        if (--sRuntimeUsers == 0) (void)KX::Manager::termKalvexLib();
    }
    vyn::mem::Delete(mCommands);
    mCommands = nullptr;
}

CStateMachineRes* CStateMachineMgr::FindRes(const vyn::io::CFileId& file) const
{
    for (const TBundle& b : mBundles)
        if (b.mRes && b.mFile == file) return b.mRes;
    return nullptr;
}

CStateMachineRes* CStateMachineMgr::CreateRes(const vyn::io::CFileId& file)
{
    if (CStateMachineRes* res = FindRes(file)) return res;
    CStateMachineRes* res = dtl::NewRefCounted<CStateMachineRes>(*this, file);
    if (!res) return nullptr;
    if (!mBundles.push_back(TBundle{file, res})) {
        // Unlisted, it could not be shared: give it up.
        res->AddRef();
        res->Release();
        return nullptr;
    }
    return res;
}

void CStateMachineMgr::UnregisterRes(const CStateMachineRes* res)
{
    for (TBundle& b : mBundles)
        if (b.mRes == res) {
            mBundles.erase(&b);
            return;
        }
}

void* AllocReadBlock(std::size_t size, std::size_t alignment)
{
    const QVP::Memory::Config& c = QVP::Memory::config();
    if (c.allocAligned == &qorAlignedAlloc && c.free == &qorDeAlloc)
        return vyn::mem::AlignedAllocUnfilled(static_cast<unsigned int>(size), static_cast<unsigned int>(alignment),
                                              kCurrentPool);
    return QVP::Memory::memAllocAligned(size, alignment);
}

KX::AnimSourceBase* CStateMachineMgr::LoadAnimFile(vyn::IInputStream* stream, unsigned int size, const char* format)
{
    uint32_t index = 0;
    if (!stream || size == 0 || size == 0xFFFFFFFFu || !format ||
        !KX::Manager::findAnimationFormatRegistryEntryIndex(format, index))
        return nullptr;
    const KX::Manager::AnimationFormatRegistryEntry* entry = KX::Manager::getAnimationFormatRegistryEntry(index);
    if (!entry || !entry->m_locateFn) return nullptr;
    void* block = AllocReadBlock(size, 128);
    if (!block) return nullptr;
    // A short read would leave bytes the locate step takes for offsets.
    auto* clip = static_cast<KX::AnimSourceBase*>(block);
    if (stream->Read(block, size) != size || !entry->m_locateFn(clip, size)) {
        QVP::Memory::memFree(block);
        return nullptr;
    }
    return clip;
}

KX::AnimSourceBase* CStateMachineMgr::LoadAnimFromPack(const vyn::io::CFileId& file, const char* format)
{
    vyn::io::CFileSystem* fs = vyn::io::CFileSystem::GetInstance();
    vyn::io::TResolvedFile resolved;
    vyn::THashValue<4> digest;
    if (!fs || !fs->Resolve(file, resolved) || !resolved.mFileSystem->GetFileMD5(resolved.mServed, digest))
        return nullptr;
    return LoadAnimFromPack(resolved, format, digest);
}

KX::AnimSourceBase* CStateMachineMgr::LoadAnimFromPack(const vyn::io::TResolvedFile& file, const char* format,
                                                       const vyn::THashValue<4>& digest)
{
    vyn::io::CFileSystem* fs = vyn::io::CFileSystem::GetInstance();
    if (!fs || file.IsEmpty()) return nullptr;
    for (TPackClip& c : mPackClips)
        if (c.mDigest == digest) {
            ++c.mInfo.mRefCount;
            return c.mInfo.mClip;
        }
    unsigned int size = 0;
    if (!file.mFileSystem->GetFileSize(file.mServed, size)) return nullptr;
    vyn::IInputStream* stream = fs->OpenInputStream(file);
    if (!stream) return nullptr;
    KX::AnimSourceBase* clip = LoadAnimFile(stream, size, format);
    (void)fs->Close(stream);
    if (clip && !mPackClips.push_back(TPackClip{digest, TAnimInfo{1, clip}})) {
        FreeClip(clip);
        clip = nullptr;
    }
    return clip;
}

KX::AnimSourceBase* CStateMachineMgr::LoadAnimFromStd(const vyn::io::CFileId& file, const char* format)
{
    for (TStdClip& c : mStdClips)
        if (c.mFile == file) {
            ++c.mInfo.mRefCount;
            return c.mInfo.mClip;
        }
    vyn::io::CFileSystem* fs = vyn::io::CFileSystem::GetInstance();
    vyn::io::IStdFilesystem* std = fs ? fs->mStdFileSystem : nullptr;
    if (!std) return nullptr;
    // A relative name is placed under the stack's working folder, as the
    // stack would place it.
    const vyn::io::CFileId placed(fs->FullPath(file.mPath), file.mFileName);
    unsigned int size = 0;
    if (!std->GetFileSize(placed, size)) return nullptr;
    vyn::IInputStream* stream = std->OpenInputStream(placed);
    if (!stream) return nullptr;
    KX::AnimSourceBase* clip = LoadAnimFile(stream, size, format);
    (void)std->CloseInputStream(stream);
    if (clip && !mStdClips.push_back(TStdClip{file, TAnimInfo{1, clip}})) {
        FreeClip(clip);
        clip = nullptr;
    }
    return clip;
}

bool CStateMachineMgr::UnloadAnimPakFile(KX::AnimSourceBase* clip) { return DropClip(mPackClips, clip); }

bool CStateMachineMgr::UnloadAnimStdFile(KX::AnimSourceBase* clip) { return DropClip(mStdClips, clip); }

bool CStateMachineMgr::UnloadAnimFile(KX::AnimSourceBase* clip)
{
    if (!clip) return false;
    for (TPackClip& c : mPackClips)
        if (c.mInfo.mClip == clip) return UnloadAnimPakFile(clip);
    return UnloadAnimStdFile(clip);
}

std::uint32_t CStateMachineMgr::GetAnimRefCount(const KX::AnimSourceBase* clip) const
{
    for (const TPackClip& c : mPackClips)
        if (c.mInfo.mClip == clip) return c.mInfo.mRefCount;
    for (const TStdClip& c : mStdClips)
        if (c.mInfo.mClip == clip) return c.mInfo.mRefCount;
    return 0;
}

const vyn::io::CFileName& CStateMachineMgr::ClipFileName(const char* name)
{
    std::uint32_t hash = 2166136261u, length = 0;
    for (; name[length]; ++length) hash = (hash ^ static_cast<unsigned char>(name[length])) * 16777619u;
    bool keep = length <= TClipName::kMaxText;
    if (keep)
        for (TClipName& c : mClipNames)
            if (c.mUsed && c.mHash == hash && std::strcmp(c.mText, name) == 0) return c.mFileName;
    vyn::io::CFileId split;
    split.SetFullName(name);
    // A split that could not get room for a part (its folder, its name or
    // its extension) answers short; it is split again next time rather than
    // kept. A whole split accounts for every character after the folder but
    // the dot.
    if (keep) {
        const char* tail = name;
        for (const char* c = name; *c; ++c)
            if (*c == '/' || *c == '\\') tail = c + 1;
        const std::size_t tailLength = std::strlen(tail);
        const std::size_t expected = tailLength - (std::strrchr(tail, '.') ? 1 : 0);
        keep = split.mFileName.mName.GetLength() + split.mFileName.mExt.GetLength() == expected;
    }
    if (!keep) {
        mUnkeptClipName = split.mFileName;
        return mUnkeptClipName;
    }
    TClipName& c = mClipNames[mNextClipName];
    mNextClipName = (mNextClipName + 1) % kClipNames;
    std::memcpy(c.mText, name, length + 1);
    c.mHash = hash;
    c.mUsed = true;
    c.mFileName = split.mFileName;
    return c.mFileName;
}

std::uint32_t CStateMachineMgr::ReserveOffset()
{
    if (mReleasedOffsets.size() > 0) {
        const std::uint32_t offset = mReleasedOffsets.back();
        mReleasedOffsets.pop_back();
        return offset;
    }
    return mOffsetCounter++;
}

void CStateMachineMgr::ReleaseOffset(std::uint32_t offset) { (void)mReleasedOffsets.push_back(offset); }

void CStateMachineMgr::Enlist(CStateMachine* machine)
{
    // Without room the machine's pose is written only by its render steps.
    if (machine) (void)mMachines.push_back(machine);
}

void CStateMachineMgr::Delist(const CStateMachine* machine)
{
    for (std::uint32_t i = 0; i < mMachines.size(); ++i)
        if (mMachines[i] == machine) {
            mMachines.erase(mMachines.begin() + i);
            return;
        }
}

void CStateMachineMgr::WritePendingPoses()
{
    // By index, the size read afresh: writing a pose makes or drops no
    // machine, but the list must not be walked past its end if one did.
    for (std::uint32_t i = 0; i < mMachines.size(); ++i) mMachines[i]->WritePendingPose();
}

KX::AnimSourceBase* networkAnimLoader(std::uint32_t animId, void* userData)
{
    const auto* res = static_cast<const CStateMachineRes*>(userData);
    CStateMachineMgr* mgr = res ? res->GetMgr() : nullptr;
    const KX::UTILS::SimpleAnimRuntimeIDtoFilenameLookup* table = res ? res->GetAnimFileTable() : nullptr;
    if (!mgr || !table) return nullptr;
    const char* name = table->getFilename(animId);
    const char* format = table->getFormatType(animId);
    if (!name || !format) return nullptr;
    // The stored name's folder, if any, gives way to the bundle's.
    const vyn::io::CFileId clipFile(res->GetFileId().mPath, mgr->ClipFileName(name));
    vyn::io::CFileSystem* fs = vyn::io::CFileSystem::GetInstance();
    if (!fs) return nullptr;
    // Package files share clips by content; a file outside the packages has
    // no digest (nor has a missing one) and is shared by its id instead. The
    // name is resolved once for the digest, the size and the stream.
    vyn::io::TResolvedFile resolved;
    vyn::THashValue<4> digest;
    if (fs->Resolve(clipFile, resolved) && resolved.mFileSystem->GetFileMD5(resolved.mServed, digest))
        return mgr->LoadAnimFromPack(resolved, format, digest);
    return mgr->LoadAnimFromStd(clipFile, format);
}

void networkAnimUnLoader(std::uint32_t, KX::AnimSourceBase* clip, void* userData)
{
    const auto* res = static_cast<const CStateMachineRes*>(userData);
    if (CStateMachineMgr* mgr = res ? res->GetMgr() : nullptr) (void)mgr->UnloadAnimFile(clip);
}

gutStateMachineMgr gutStateMachineMgr::Create()
{
    gutStateMachineMgr made(dtl::NewRefCounted<CStateMachineMgr>());
    // A manager that does not start is dropped.
    if (made.mMgr && !made.mMgr->Init()) made.mMgr.reset();
    return made;
}

gutStateMachineRes gutStateMachineMgr::GetRes(const vyn::io::CFileId& file) const
{
    return gutStateMachineRes(mMgr ? mMgr->CreateRes(file) : nullptr);
}

} // namespace qor
