#include "gut/anm/CStateMachineRes.h"

#include <cstddef>
#include <cstring>

#include "QVMemory.h"
#include "QVStringTable.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/TransformMath.h"
#include "gut/anm/CStateMachineMgr.h"
#include "gut/anm/ReadBlock.h"
#include "kxAnimFileLookup.h"
#include "kxAssetRecords.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxManager.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "kxRig.h"
#include "kxSimpleBundle.h"
#include "res/CResRef.h"
#include "vyn/io/FileSystem.h"
#include "vyn/streams/Stream.h"

namespace qor {

namespace {

// Bundle blocks that still hold objects other bundles count on after their
// own bundle went: each is freed when its last such object leaves the
// registry. Every block carries its own entry behind its bytes, so keeping
// it at release needs no memory.
struct TKeptBlock {
    TKeptBlock* mNext;
    std::uint8_t* mBuffer;
    std::uint32_t mSize;
    std::uint32_t mLiveObjects;
};
TKeptBlock* sKeptBlocks = nullptr;

constexpr std::uint32_t kBlockAlignment = 16;

// Where a block of `size` bytes keeps its entry.
std::size_t KeptEntryOffset(std::uint32_t size)
{
    return (std::size_t(size) + alignof(TKeptBlock) - 1) / alignof(TKeptBlock) * alignof(TKeptBlock);
}

TKeptBlock* KeptEntry(std::uint8_t* buffer, std::uint32_t size)
{
    return reinterpret_cast<TKeptBlock*>(buffer + KeptEntryOffset(size));
}

bool Inside(const void* p, const std::uint8_t* buffer, std::uint32_t size)
{
    const auto* b = static_cast<const std::uint8_t*>(p);
    return buffer && b >= buffer && b < buffer + size;
}

// An object that left the registry no longer holds its kept block.
void ObjectLeft(const void* object)
{
    for (TKeptBlock** link = &sKeptBlocks; *link; link = &(*link)->mNext) {
        TKeptBlock* k = *link;
        if (!Inside(object, k->mBuffer, k->mSize)) continue;
        if (--k->mLiveObjects == 0) {
            *link = k->mNext;
            QVP::Memory::memFree(k->mBuffer);
        }
        return;
    }
}

// The clips of every loaded set go back through the clip callbacks with
// `bundle` as their user data: the bundle whose manager served them.
void UnloadAllSets(KX::NetworkDef* def, const CStateMachineRes* bundle)
{
    for (std::uint32_t set = 0; set < def->getNumAnimSets(); ++set)
        if (def->isAnimSetLoaded(set))
            (void)def->unloadAnimations(static_cast<std::uint16_t>(set), const_cast<CStateMachineRes*>(bundle));
}

// Takes the object of a record whose count reached zero out of the
// registry, dislocated. A network definition's sets were unloaded by the
// bundle that loaded them, as it went: one still loaded here was loaded by
// no bundle of ours, so its clips have no manager to go back to.
void Retire(std::uint32_t type, std::int32_t id, void* object)
{
    if (type == KX::Manager::kAsset_NetworkDef) UnloadAllSets(static_cast<KX::NetworkDef*>(object), nullptr);
    (void)KX::dislocateAssetRecord(type, object);
    (void)KX::Manager::unregisterObject(id);
}

// Reads the whole file into a 16-aligned block (with room for its kept
// entry behind the bytes); null when it cannot be
// opened or read completely. The name is resolved once: the size and the
// stream come from the file system chosen for it, else from the standard
// file system under the name placed in the working folder.
std::uint8_t* ReadWhole(const vyn::io::CFileId& file, std::uint32_t& size)
{
    size = 0;
    vyn::io::CFileSystem* fs = vyn::io::CFileSystem::GetInstance();
    if (!fs) return nullptr;
    vyn::io::IStdFilesystem* std = fs->mStdFileSystem;
    vyn::io::TResolvedFile resolved;
    const bool found = fs->Resolve(file, resolved);
    vyn::io::CFileId placed;
    bool isPlaced = false;
    auto place = [&]() -> const vyn::io::CFileId& {
        if (!isPlaced) placed = vyn::io::CFileId(fs->FullPath(file.mPath), file.mFileName);
        isPlaced = true;
        return placed;
    };
    unsigned int bytes = 0;
    if (!found || !resolved.mFileSystem->GetFileSize(resolved.mServed, bytes) || bytes == 0) {
        if (!std || !std->GetFileSize(place(), bytes)) bytes = 0;
    }
    bool fromStack = true;
    vyn::IInputStream* stream = found ? fs->OpenInputStream(resolved) : nullptr;
    if (!stream && std) {
        stream = std->OpenInputStream(place());
        fromStack = false;
    }
    if (!stream) return nullptr;
    const std::size_t blockSize = KeptEntryOffset(bytes) + sizeof(TKeptBlock);
    auto* buffer = bytes ? static_cast<std::uint8_t*>(AllocReadBlock(blockSize, kBlockAlignment)) : nullptr;
    // The read fills the file's bytes; the room behind them is kept filled
    // as every other block is.
    if (buffer) std::memset(buffer + bytes, 0xFF, blockSize - bytes);
    // A short read would leave bytes that locating takes for offsets.
    const bool whole = buffer && stream->Read(buffer, bytes) == bytes;
    if (fromStack)
        (void)fs->Close(stream);
    else
        (void)std->CloseInputStream(stream);
    if (!whole) {
        QVP::Memory::memFree(buffer);
        return nullptr;
    }
    size = bytes;
    return buffer;
}

} // namespace

std::uint16_t gutStateInfo::GetID() const { return mNode->getNodeID(); }

const char* gutStateInfo::GetName() const
{
    return mNode->getOwningNetworkDef()->getNodeNameFromNodeID(mNode->getNodeID());
}

std::uint32_t gutStateInfo::GetType() const
{
    return (mNode->getFlags() & KX::NodeDef::kTransitionNode) ? kTransition : kState;
}

CStateMachineRes::CStateMachineRes(CStateMachineMgr& mgr, const vyn::io::CFileId& file) : mMgr(&mgr), mFile(file)
{
    mMgr->AddRef();
    Load();
}

CStateMachineRes::~CStateMachineRes()
{
    Unload();
    mMgr->Release();
}

void CStateMachineRes::DeleteMe()
{
    mMgr->UnregisterRes(this);
    dtl::CRefCount::DeleteMe();
}

void CStateMachineRes::Load()
{
    mBuffer = ReadWhole(mFile, mSize);
    if (!mBuffer) return;
    KX::UTILS::SimpleBundleReader reader(mBuffer, mSize);
    std::uint32_t type = 0, id = 0, dataSize = 0;
    const std::uint8_t* guid = nullptr;
    void* payload = nullptr;
    while (reader.readNextObject(type, id, guid, payload, dataSize)) {
        const auto objectId = static_cast<std::int32_t>(id);
        if (!KX::locateAssetRecord(type, payload, dataSize)) {
            mCorrupt = true;
            break;
        }
        // Counted against an earlier bundle's registration of the id, or
        // registered.
        if (!KX::Manager::countObject(payload, type, objectId)) {
            (void)KX::dislocateAssetRecord(type, payload);
            break;
        }
        if (mCounted < kRecordsListedAtLoad) mListed[mCounted] = TRecord{type, objectId};
        ++mCounted;
        switch (type) {
        case KX::Manager::kAsset_NetworkDef: mNetworkDef = static_cast<KX::NetworkDef*>(payload); break;
        case KX::Manager::kAsset_Rig: mRig = static_cast<KX::AnimRigDef*>(payload); break;
        case KX::Manager::kAsset_AnimIdToFileNameLookup:
            mAnimFiles = static_cast<KX::UTILS::SimpleAnimRuntimeIDtoFilenameLookup*>(payload);
            break;
        default: break;
        }
    }
    mCorrupt = mCorrupt || reader.isCorrupt();
    if (mNetworkDef) (void)LoadAnimations();
}

void CStateMachineRes::Unload()
{
    if (!mBuffer) return;
    if (mNetworkDef) UnloadAllSets(mNetworkDef, this);
    // The records counted at load, released last to first without asking
    // for memory. Those past the ones listed at load are found again in runs
    // of up to kRun, the last run first, each by walking the headers from
    // the start.
    auto release = [&](const TRecord* records, std::uint32_t n) {
        for (std::uint32_t i = n; i-- > 0;) {
            void* object = nullptr;
            const std::int32_t left = KX::Manager::uncountObject(records[i].mId, object);
            if (left != 0 || !object) continue;
            Retire(records[i].mType, records[i].mId, object);
            if (!Inside(object, mBuffer, mSize)) ObjectLeft(object);
        }
    };
    constexpr std::uint32_t kRun = 64;
    TRecord run[kRun];
    std::uint32_t end = mCounted;
    while (end > kRecordsListedAtLoad) {
        const std::uint32_t begin = end - kRecordsListedAtLoad > kRun ? end - kRun : kRecordsListedAtLoad;
        KX::UTILS::SimpleBundleReader reader(mBuffer, mSize);
        std::uint32_t type = 0, id = 0, dataSize = 0;
        const std::uint8_t* guid = nullptr;
        void* payload = nullptr;
        std::uint32_t at = 0, n = 0;
        while (at < end && reader.readNextObject(type, id, guid, payload, dataSize)) {
            if (at++ >= begin) run[n++] = TRecord{type, static_cast<std::int32_t>(id)};
        }
        release(run, n);
        end = begin;
    }
    release(mListed, end);
    // Objects of this block that other bundles still count on keep it.
    const std::uint32_t keep = KX::Manager::countObjectsWithin(mBuffer, mSize);
    if (keep > 0) {
        TKeptBlock* kept = KeptEntry(mBuffer, mSize);
        *kept = TKeptBlock{sKeptBlocks, mBuffer, mSize, keep};
        sKeptBlocks = kept;
    } else {
        QVP::Memory::memFree(mBuffer);
    }
    mBuffer = nullptr;
    mSize = 0;
    mRig = nullptr;
    mNetworkDef = nullptr;
    mAnimFiles = nullptr;
    mCounted = 0;
}

std::uint32_t CStateMachineRes::GetKeptBlockCount()
{
    std::uint32_t n = 0;
    for (const TKeptBlock* k = sKeptBlocks; k; k = k->mNext) ++n;
    return n;
}

std::uint32_t CStateMachineRes::GetNumRequests() const
{
    const QVP::StringTable* table = mNetworkDef ? mNetworkDef->getRequestNameTable() : nullptr;
    return table ? table->getNumEntries() : 0;
}

const char* CStateMachineRes::GetRequestByIndex(std::uint32_t index) const
{
    const QVP::StringTable* table = mNetworkDef ? mNetworkDef->getRequestNameTable() : nullptr;
    if (!table || index >= table->getNumEntries()) return nullptr;
    return table->getStringForID(table->getID(index));
}

std::uint32_t CStateMachineRes::GetRequests(const char** out, std::uint32_t capacity) const
{
    const std::uint32_t n = GetNumRequests() < capacity ? GetNumRequests() : capacity;
    for (std::uint32_t i = 0; i < n; ++i) out[i] = GetRequestByIndex(i);
    return n;
}

bool CStateMachineRes::ExistsRequest(const char* name) const
{
    const QVP::StringTable* table = mNetworkDef ? mNetworkDef->getRequestNameTable() : nullptr;
    return table && name && mNetworkDef->getRequestIDFromRequestName(name) != 0xFFFFFFFFu;
}

gutStateInfo CStateMachineRes::GetStateInfo(const char* nodeName) const
{
    if (!mNetworkDef || !nodeName) return gutStateInfo();
    const gutStateInfo named = GetStateInfoFromID(mNetworkDef->getNodeIDFromNodeName(nodeName));
    const char* last = std::strrchr(nodeName, '|');
    if (!named.IsEmpty() || !last || last == nodeName) return named;
    // A path: its last name is the node, found below the names before it,
    // read backwards up the node's parents (each step a node nearer the
    // network, so the walk ends within the path's own length).
    const gutStateInfo state = GetStateInfoFromID(mNetworkDef->getNodeIDFromNodeName(last + 1));
    const KX::NodeDef* node = state.GetNodeDef();
    const char* end = last;
    while (node && end > nodeName) {
        const char* begin = end;
        while (begin > nodeName && begin[-1] != '|') --begin;
        const KX::NodeDef* parent = mNetworkDef->getNodeDef(node->getParentNodeID());
        const char* name = parent ? mNetworkDef->getNodeNameFromNodeID(parent->getNodeID()) : nullptr;
        const std::size_t length = static_cast<std::size_t>(end - begin);
        if (!name || length == 0 || std::strlen(name) != length || std::strncmp(name, begin, length) != 0)
            return gutStateInfo();
        node = parent;
        end = begin > nodeName ? begin - 1 : begin;
    }
    return node ? state : gutStateInfo();
}

gutStateInfo CStateMachineRes::GetStateInfoFromID(std::uint16_t nodeId) const
{
    if (!mNetworkDef || nodeId == 0xFFFF) return gutStateInfo();
    return gutStateInfo(mNetworkDef->getNodeDef(nodeId));
}

bool CStateMachineRes::LoadAnimations()
{
    if (!mNetworkDef) return false;
    for (std::uint32_t set = 0; set < mNetworkDef->getNumAnimSets(); ++set)
        if (!mNetworkDef->isAnimSetLoaded(set) && !mNetworkDef->loadAnimations(static_cast<std::uint16_t>(set), this))
            return false;
    return true;
}

bool CStateMachineRes::LoadAnimations(std::uint32_t set)
{
    if (!mNetworkDef || set >= mNetworkDef->getNumAnimSets()) return false;
    return mNetworkDef->isAnimSetLoaded(set) || mNetworkDef->loadAnimations(static_cast<std::uint16_t>(set), this);
}

bool CStateMachineRes::UnloadAnimations()
{
    if (!mNetworkDef) return false;
    for (std::uint32_t set = 0; set < mNetworkDef->getNumAnimSets(); ++set)
        if (mNetworkDef->isAnimSetLoaded(set) && !mNetworkDef->unloadAnimations(static_cast<std::uint16_t>(set), this))
            return false;
    return true;
}

bool CStateMachineRes::UnloadAnimations(std::uint32_t set)
{
    if (!mNetworkDef || set >= mNetworkDef->getNumAnimSets()) return false;
    return !mNetworkDef->isAnimSetLoaded(set) || mNetworkDef->unloadAnimations(static_cast<std::uint16_t>(set), this);
}

bool CStateMachineRes::AreAnimationsLoaded(std::uint32_t set) const
{
    return mNetworkDef && set < mNetworkDef->getNumAnimSets() && mNetworkDef->isAnimSetLoaded(set);
}

void CStateMachineRes::CreateDbgObjFromRes(const vyn::HashString<vyn::CHStrMgrNS>& name, gfxScnObj& object,
                                           gfxScnGrp& group, std::uint32_t set)
{
    if (!mNetworkDef || set >= mNetworkDef->getNumAnimSets()) return;
    const KX::AnimRigDef* rig = mNetworkDef->getRig(static_cast<std::uint16_t>(set));
    if (!rig) return;
    object = group.CreateObject(name, res::CResRef(), false);
    gfx::CScnObj* scnObj = object.Get();
    gfx::CHierarchyNode* root = scnObj ? scnObj->GetNode() : nullptr;
    if (!root) return;
    const QVP::DataBuffer* pose = rig->getBindPose() ? rig->getBindPose()->getTransformBuffer() : nullptr;
    const std::uint32_t n = rig->getNumBones();
    dtl::svector<gfx::CHierarchyNode*> made;
    if (!made.resize(n, nullptr)) return;
    for (std::uint32_t i = 0; i < n; ++i) {
        gfx::TVec3f pos{0, 0, 0};
        gfx::TQuatf rot = gfx::kIdentityQuat;
        // A rig without a bind pose shows its bones at their parents.
        if (pose) {
            if (const auto* p = const_cast<QVP::DataBuffer*>(pose)->getChannel<QVP::Vector3>(0, i))
                pos = gfx::TVec3f{p->x, p->y, p->z};
            if (const auto* q = const_cast<QVP::DataBuffer*>(pose)->getChannel<QVP::Quat>(1, i))
                rot = gfx::TQuatf{q->x, q->y, q->z, q->w};
        }
        const std::uint32_t parent = rig->getParentBoneIndex(i);
        gfx::CHierarchyNode* under = parent < i ? made[parent] : root;
        const gfx::TAffinef local{gfx::QuatToMatrix(rot), pos};
        made[i] = gfx::CScnFrame::AddChild(gfx::THStr(rig->getBoneName(i)), local, gfx::TVec3f{1, 1, 1},
                                           under ? under : root);
    }
}

vyn::io::CFileId gutStateMachineRes::GetFileId() const { return IsValid() ? mRes->GetFileId() : vyn::io::CFileId(); }
std::uint32_t gutStateMachineRes::GetNumRequests() const { return IsValid() ? mRes->GetNumRequests() : 0; }
const char* gutStateMachineRes::GetRequestByIndex(std::uint32_t index) const
{
    return IsValid() ? mRes->GetRequestByIndex(index) : nullptr;
}
std::uint32_t gutStateMachineRes::GetRequests(const char** out, std::uint32_t capacity) const
{
    return IsValid() ? mRes->GetRequests(out, capacity) : 0;
}
bool gutStateMachineRes::ExistsRequest(const char* name) const { return IsValid() && mRes->ExistsRequest(name); }
gutStateInfo gutStateMachineRes::GetStateInfo(const char* nodeName) const
{
    return IsValid() ? mRes->GetStateInfo(nodeName) : gutStateInfo();
}
gutStateInfo gutStateMachineRes::GetStateInfoFromID(std::uint16_t nodeId) const
{
    return IsValid() ? mRes->GetStateInfoFromID(nodeId) : gutStateInfo();
}
bool gutStateMachineRes::LoadAnimations() { return IsValid() && mRes->LoadAnimations(); }
void gutStateMachineRes::CreateDbgObjFromRes(const vyn::HashString<vyn::CHStrMgrNS>& name, gfxScnObj& object,
                                             gfxScnGrp& group)
{
    if (IsValid()) mRes->CreateDbgObjFromRes(name, object, group, 0);
}

} // namespace qor
