#pragma once
// The process-wide owner of the character-animation runtime: it starts the
// runtime on the engine's memory, registers everything stored networks name
// by number (in the stored order), keeps the loaded character bundles by
// file id and serves the runtime's clip requests, sharing each clip file by
// content (package files, by MD5) or by file id (plain files).
//
// Reference counted: the animation service holds one reference between
// gutStateMachineMgr::Create and Destroy, and every bundle resource and
// state machine holds one while it lives, so the runtime stays started as
// long as anything uses it. Main thread only.
#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "vyn/io/FileId.h"
#include "vyn/utils/HashValue.h"

namespace KX {
class AnimSourceBase;
}
namespace qor::vyn {
class IInputStream;
}
namespace qor::vyn::io {
struct TResolvedFile;
}

namespace qor {

class CStateMachine;
class CStateMachineRes;
class CStateMachineCommands;
class gutStateMachineRes;

class CStateMachineMgr : public dtl::CRefCount {
public:
    struct TAnimInfo {
        std::uint32_t mRefCount = 0;
        KX::AnimSourceBase* mClip = nullptr;
    };

    // The singleton, or null.
    static CStateMachineMgr* Get() { return sInstance; }

    // Starts the runtime and registers the stored functions and types, then
    // the clip callbacks. False when the runtime does not start or a
    // registry refuses the stored order.
    [[nodiscard]] bool Init();
    // Forgets the bundles, stops the runtime and drops the command set (the
    // engine releases the manager through gutStateMachineMgr::Destroy).
    void End();

    // The live resource of the file, or a new one (the file is read then).
    CStateMachineRes* CreateRes(const vyn::io::CFileId& file);
    CStateMachineRes* FindRes(const vyn::io::CFileId& file) const;
    void UnregisterRes(const CStateMachineRes* res);
    std::uint32_t GetResCount() const { return mBundles.size(); }
    // The resource of the i-th listed bundle (null past the count).
    CStateMachineRes* GetResAt(std::uint32_t i) const { return i < mBundles.size() ? mBundles[i].mRes : nullptr; }

    // One more reference on a loaded clip, or the clip read and located;
    // null when the file cannot be had or its format is not registered.
    KX::AnimSourceBase* LoadAnimFromPack(const vyn::io::CFileId& file, const char* format);
    // The same for a name the caller resolved already, with the digest it
    // asked the package for: the file system is not searched again.
    KX::AnimSourceBase* LoadAnimFromPack(const vyn::io::TResolvedFile& file, const char* format,
                                         const vyn::THashValue<4>& digest);
    KX::AnimSourceBase* LoadAnimFromStd(const vyn::io::CFileId& file, const char* format);
    // Reads `size` bytes of the stream into a 128-aligned block and locates
    // them as a clip of the format; null (nothing kept) on a short read.
    static KX::AnimSourceBase* LoadAnimFile(vyn::IInputStream* stream, unsigned int size, const char* format);
    // Drops one reference; true when the clip was freed.
    bool UnloadAnimFile(KX::AnimSourceBase* clip);
    bool UnloadAnimPakFile(KX::AnimSourceBase* clip);
    bool UnloadAnimStdFile(KX::AnimSourceBase* clip);
    // The count held on a clip (0 when it is in neither table).
    std::uint32_t GetAnimRefCount(const KX::AnimSourceBase* clip) const;
    std::uint32_t GetLoadedAnimCount() const { return mPackClips.size() + mStdClips.size(); }
    // The file name (name and extension, no folder) of a clip name a bundle
    // stores, as CFileId::SetFullName splits it. Bundles of the same
    // characters name the same clips, so the last names split are kept and
    // a name seen again is not split and looked up in the string table
    // again. The reference lives until the next call.
    const vyn::io::CFileName& ClipFileName(const char* name);

    // Frame slots of the root-only load spreading: released ones first (the
    // latest first), else 0, 1, 2, ...
    std::uint32_t ReserveOffset();
    void ReleaseOffset(std::uint32_t offset);
    std::uint32_t GetReservedOffsetCount() const { return mOffsetCounter - mReleasedOffsets.size(); }

    // The engine update counter that root-only state machines spread their
    // full steps over; the engine advances it after each update.
    std::uint32_t GetUpdateCounter() const { return mUpdateCounter; }
    void AdvanceUpdateCounter() { ++mUpdateCounter; }
    // The live state machines, listed by their constructors and delisted by
    // their destructors (main thread only, like everything here).
    void Enlist(CStateMachine* machine);
    void Delist(const CStateMachine* machine);
    std::uint32_t GetMachineCount() const { return mMachines.size(); }
    // The engine frame's bridge to the machines: after the scene's render
    // update, each machine stepped since its pose was last written writes
    // it, so the pose is written once per frame whichever of the scene's
    // two updates stepped the network.
    void WritePendingPoses();

    // Use gutStateMachineMgr::Create: the singleton is set here.
    CStateMachineMgr();
    ~CStateMachineMgr() override;

private:

    struct TBundle {
        vyn::io::CFileId mFile;
        CStateMachineRes* mRes;
    };
    struct TStdClip {
        vyn::io::CFileId mFile;
        TAnimInfo mInfo;
    };
    struct TPackClip {
        vyn::THashValue<4> mDigest;
        TAnimInfo mInfo;
    };

    // A clip name split before: its text (names longer than kMaxText are
    // not kept), a hash of it, and the split file name.
    struct TClipName {
        static constexpr std::uint32_t kMaxText = 95;
        char mText[kMaxText + 1] = {};
        std::uint32_t mHash = 0;
        bool mUsed = false;
        vyn::io::CFileName mFileName;
    };
    static constexpr std::uint32_t kClipNames = 16;

    dtl::svector<TBundle> mBundles;
    TClipName mClipNames[kClipNames];
    std::uint32_t mNextClipName = 0; // the slot the next new name takes
    vyn::io::CFileName mUnkeptClipName;
    dtl::svector<TStdClip> mStdClips;
    dtl::svector<TPackClip> mPackClips;
    CStateMachineCommands* mCommands = nullptr;
    dtl::svector<std::uint32_t> mReleasedOffsets;
    dtl::svector<CStateMachine*> mMachines;
    std::uint32_t mOffsetCounter = 0;
    std::uint32_t mUpdateCounter = 0;
    bool mRuntimeStarted = false;

    static CStateMachineMgr* sInstance;
};

// The runtime's clip callbacks; the user data is the requesting bundle.
KX::AnimSourceBase* networkAnimLoader(std::uint32_t animId, void* userData);
void networkAnimUnLoader(std::uint32_t animId, KX::AnimSourceBase* clip, void* userData);

// What the animation service calls.
class gutStateMachineMgr {
public:
    // Makes and starts the manager unless one exists; the service's
    // reference. Always true (a manager that does not start is dropped).
    static bool Create();
    // Drops the service's reference; the manager lives on while bundles and
    // state machines hold it.
    static void Destroy();
    // Whether the service holds a manager (between Create and Destroy).
    static bool Exists();
    // The bundle of `file`, loaded once and shared; empty without a manager.
    static gutStateMachineRes GetRes(const vyn::io::CFileId& file);
};

} // namespace qor
