#pragma once
// The owner of the loaded character bundles: it starts the character
// animation runtime on the engine's memory, registers everything stored
// networks name by number (in the stored order), keeps the loaded character
// bundles by file id and serves the runtime's clip requests for its bundles,
// sharing each clip file by content (package files, by MD5) or by file id
// (plain files). It lists its live state machines for the engine's frame.
//
// No manager is reached from a global: whoever composes the program (the
// game application) makes one and hands it to what uses it (the engine's
// frame, the state-machine service); every bundle it loads knows it, and so
// does every state machine made on such a bundle. Managers made side by
// side share nothing but the runtime itself, which is one per process: the
// first manager to start starts it and the last to end stops it.
//
// Reference counted: whoever made the manager holds one reference (the
// gutStateMachineMgr handle), and every bundle resource and state machine
// holds one while it lives, so the manager and the runtime stay as long as
// anything uses them. Main thread only.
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
class CStateMachineBindings;
class IDbgSelection;

class CStateMachineMgr : public dtl::CRefCount {
public:
    struct TAnimInfo {
        std::uint32_t mRefCount = 0;
        KX::AnimSourceBase* mClip = nullptr;
    };

    // Starts the runtime and registers the stored functions and types, then
    // the clip callbacks, unless another manager started it already (then
    // this one shares it). False when the runtime does not start or a
    // registry refuses the stored order.
    [[nodiscard]] bool Init();
    // Forgets the bundles and the clips, leaves the runtime (stopped when no
    // other manager uses it) and drops the command set. The destructor ends.
    void End();
    // Whether Init started the runtime for this manager (until End).
    bool IsStarted() const { return mRuntimeStarted; }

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
    // The inspection bindings the manager registered (null without memory).
    CStateMachineBindings* GetBindings() const { return mBindings; }
    // Where the console commands find the selected scene object: set by
    // whoever composes the manager with a debug tool that selects, and
    // cleared (null) before that source goes. Not owned.
    void SetDbgSelection(const IDbgSelection* selection) { mDbgSelection = selection; }
    const IDbgSelection* GetDbgSelection() const { return mDbgSelection; }
    // The console command set Init made (null before Init and after End).
    CStateMachineCommands* GetCommands() const { return mCommands; }

    // Not started (see Init; gutStateMachineMgr::Create makes a started
    // one). Registers the state-machine inspection bindings for its bundles
    // and machines while it lives.
    CStateMachineMgr();
    ~CStateMachineMgr() override;
    CStateMachineMgr(const CStateMachineMgr&) = delete;
    CStateMachineMgr& operator=(const CStateMachineMgr&) = delete;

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
    const IDbgSelection* mDbgSelection = nullptr;
    dtl::svector<std::uint32_t> mReleasedOffsets;
    dtl::svector<CStateMachine*> mMachines;
    std::uint32_t mOffsetCounter = 0;
    std::uint32_t mUpdateCounter = 0;
    bool mRuntimeStarted = false;
    // The inspection bindings registered for this manager.
    CStateMachineBindings* mBindings = nullptr;
};

// The runtime's clip callbacks; the user data is the requesting bundle,
// whose manager serves the clip.
KX::AnimSourceBase* networkAnimLoader(std::uint32_t animId, void* userData);
void networkAnimUnLoader(std::uint32_t animId, KX::AnimSourceBase* clip, void* userData);

// The handle through which the composition root and the state-machine
// service hold a manager: one counted reference; an empty handle answers
// empty bundles.
class gutStateMachineMgr {
public:
    gutStateMachineMgr() = default;
    explicit gutStateMachineMgr(CStateMachineMgr* mgr) : mMgr(mgr) {}

    // A new manager with the runtime started; an empty handle when the
    // runtime does not start (another user of the runtime than a manager
    // holds it) or memory runs out.
    [[nodiscard]] static gutStateMachineMgr Create();

    bool IsEmpty() const { return !mMgr; }
    CStateMachineMgr* Get() const { return mMgr.get(); }
    // The bundle of `file`, loaded once per manager and shared; empty for an
    // empty handle.
    gutStateMachineRes GetRes(const vyn::io::CFileId& file) const;

private:
    dtl::CRefPtr<CStateMachineMgr> mMgr;
};

} // namespace qor
