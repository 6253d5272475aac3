#pragma once
// One loaded character bundle: the file read whole into one aligned block,
// every record located in place and registered with the runtime under its
// object id (or counted against the registration of an earlier bundle), and
// the clips of every animation set loaded through the manager. Character
// state machines are built from it. Shared: the manager gives one resource
// per file id, and handles keep it alive.
//
// gutStateInfo names one node of a loaded network definition (a state or a
// transition); it stays valid while the bundle is loaded.
#include <cstdint>

#include "dtl/refcount.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxScnObj.h"
#include "vyn/io/FileId.h"
#include "vyn/strings/HashString.h"

namespace KX {
class AnimRigDef;
class NetworkDef;
class NodeDef;
namespace UTILS {
class SimpleAnimRuntimeIDtoFilenameLookup;
}
} // namespace KX

namespace qor {

class CStateMachineMgr;

class gutStateInfo {
public:
    static constexpr std::uint32_t kState = 0;
    static constexpr std::uint32_t kTransition = 1;

    gutStateInfo() = default;
    explicit gutStateInfo(const KX::NodeDef* node) : mNode(node) {}
    bool IsEmpty() const { return mNode == nullptr; }
    const KX::NodeDef* GetNodeDef() const { return mNode; }
    // The three queries need a state info that is not empty.
    std::uint16_t GetID() const;
    const char* GetName() const;
    std::uint32_t GetType() const;
    friend bool operator==(const gutStateInfo& a, const gutStateInfo& b) { return a.mNode == b.mNode; }

private:
    const KX::NodeDef* mNode = nullptr;
};

class CStateMachineRes : public dtl::CRefCount {
public:
    // Reads `file` for `mgr`, which lists it (CStateMachineMgr::CreateRes
    // makes it) and which it holds while it lives: its clips are loaded and
    // shared through that manager.
    CStateMachineRes(CStateMachineMgr& mgr, const vyn::io::CFileId& file);
    ~CStateMachineRes() override;
    // Leaves the manager's list, then goes.
    void DeleteMe() override;
    // The manager that loaded the bundle.
    CStateMachineMgr* GetMgr() const { return mMgr; }

    bool IsLoaded() const { return mBuffer != nullptr; }
    // Whether the walk of the records ended on a damaged record (the records
    // before it are kept).
    bool IsCorrupt() const { return mCorrupt; }
    const vyn::io::CFileId& GetFileId() const { return mFile; }
    KX::NetworkDef* GetNetworkDef() const { return mNetworkDef; }
    const KX::AnimRigDef* GetRig() const { return mRig; }
    const KX::UTILS::SimpleAnimRuntimeIDtoFilenameLookup* GetAnimFileTable() const { return mAnimFiles; }

    std::uint32_t GetNumRequests() const;
    const char* GetRequestByIndex(std::uint32_t index) const;
    std::uint32_t GetRequests(const char** out, std::uint32_t capacity) const;
    bool ExistsRequest(const char* name) const;
    // The node of that name; or, for a name the network does not hold, the
    // node a path of names joined by '|' leads to, each a child of the one
    // before ("NoCheck|Movement|EnterRink"; names compare exactly, as the
    // network's own lookup does). Empty when neither finds one.
    gutStateInfo GetStateInfo(const char* nodeName) const;
    // Empty for 0xFFFF and for an id past the network's nodes.
    gutStateInfo GetStateInfoFromID(std::uint16_t nodeId) const;

    // Every set not loaded yet, in order; false at the first failure.
    [[nodiscard]] bool LoadAnimations();
    // A set past the network's sets is refused (false).
    [[nodiscard]] bool LoadAnimations(std::uint32_t set);
    bool UnloadAnimations();
    bool UnloadAnimations(std::uint32_t set);
    bool AreAnimationsLoaded(std::uint32_t set) const;

    // Blocks of bundles already gone that still hold objects other bundles
    // count on.
    static std::uint32_t GetKeptBlockCount();

    // How many of a bundle's first records are listed at load, for release
    // to take back without walking the bundle again.
    static constexpr std::uint32_t kRecordsListedAtLoad = 32;

    // A scene object in `group` whose frames are the bones of the set's rig
    // in their bind pose; nothing without a network or for a set past them.
    void CreateDbgObjFromRes(const vyn::HashString<vyn::CHStrMgrNS>& name, gfxScnObj& object, gfxScnGrp& group,
                             std::uint32_t set);

private:
    void Load();
    void Unload();

    std::uint8_t* mBuffer = nullptr;
    std::uint32_t mSize = 0;
    KX::AnimRigDef* mRig = nullptr;
    KX::NetworkDef* mNetworkDef = nullptr;
    KX::UTILS::SimpleAnimRuntimeIDtoFilenameLookup* mAnimFiles = nullptr;
    CStateMachineMgr* mMgr;
    vyn::io::CFileId mFile;
    // Records counted in the registry at load, from the first on, and the
    // first of them by type and id.
    struct TRecord {
        std::uint32_t mType;
        std::int32_t mId;
    };
    std::uint32_t mCounted = 0;
    TRecord mListed[kRecordsListedAtLoad];
    bool mCorrupt = false;
};

// Counted handle on a bundle resource; valid when it holds a loaded one.
class gutStateMachineRes {
public:
    gutStateMachineRes() = default;
    explicit gutStateMachineRes(CStateMachineRes* res) : mRes(res) {}
    bool IsEmpty() const { return !mRes; }
    bool IsValid() const { return mRes && mRes->IsLoaded(); }
    CStateMachineRes* Get() const { return mRes.get(); }

    vyn::io::CFileId GetFileId() const;
    std::uint32_t GetNumRequests() const;
    const char* GetRequestByIndex(std::uint32_t index) const;
    std::uint32_t GetRequests(const char** out, std::uint32_t capacity) const;
    bool ExistsRequest(const char* name) const;
    gutStateInfo GetStateInfo(const char* nodeName) const;
    gutStateInfo GetStateInfoFromID(std::uint16_t nodeId) const;
    [[nodiscard]] bool LoadAnimations();
    // The debug object of animation set 0.
    void CreateDbgObjFromRes(const vyn::HashString<vyn::CHStrMgrNS>& name, gfxScnObj& object, gfxScnGrp& group);

private:
    dtl::CRefPtr<CStateMachineRes> mRes;
};

} // namespace qor
