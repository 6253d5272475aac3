#pragma once
// A game character's animation controller: one runtime network built from a
// loaded character bundle, stepped by the milliseconds its scene object
// hands it, with the pose written into the object's transform hierarchy
// (the runtime's character space turned +90 degrees about X into the
// scene's, positions scaled). It lists the active states and the requests
// they wait for, passes requests and forced states to the network, exposes
// the control parameters by name, queues the discrete events of tracked
// event tracks, and records and replays snapshots of the pose.
//
// Game code holds it through gutStateMachine. Main thread only.
#include <cstdint>

#include "dtl/vector.h"
#include "gfx/api/IAnimController.h"
#include "gut/anm/CStateMachineRes.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/HashString.h"

namespace KX {
class CharacterController;
class DispatcherBasic;
class Network;
} // namespace KX
namespace QVP {
class FastHeapAllocator;
}

namespace qor {

namespace gfx {
class CHierarchyNode;
class CFrameSnapshot;
} // namespace gfx

class CStateMachineDbg;
class CStateMachineMgr;

// One discrete event of a tracked event track.
struct gutSMEvent {
    vyn::HashString<vyn::CHStrMgrNS> mName;
    std::uint32_t mTrackId = 0;
    std::uint32_t mTrackUserData = 0;
    std::uint32_t mEventUserData = 0;
};

class CStateMachine : public gfx::IAnimController {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    enum ESnapshotMode : std::uint32_t { eRecording = 0, ePlaying = 1, eIdle = 2 };

    // Events a tracked buffer holds at most; the oldest give way.
    static constexpr std::uint32_t kMaxBufferedEvents = 1024;
    // Scratch memory of one network step.
    static constexpr std::uint32_t kTempHeapSize = 0x80000;

    // Without a bundle: everything that needs the network does nothing, and
    // no manager lists the machine.
    CStateMachine();
    // On `res` (null: as without a bundle): the bundle's manager lists the
    // machine while it lives, and the machine holds it.
    explicit CStateMachine(CStateMachineRes* res);
    ~CStateMachine() override;
    CStateMachine(const CStateMachine&) = delete;
    CStateMachine& operator=(const CStateMachine&) = delete;

    static dtl::TTypeId GetClassType() { return dtl::TypeId<CStateMachine>(); }

    // The controller interface.
    void RegisterObj(gfx::CScnObj* object) override;
    void Update(int ms) override;
    void UpdateForRender(int ms) override;
    void ShowDbgInfo() override;
    dtl::TTypeId GetType() const override { return GetClassType(); }
    gfx::CScnObj* GetObj() const override { return mObj; }
    void GetRootDisplacement(GMat3x4<float>& out) const override;

    CStateMachineRes* GetRes() const { return mRes; }
    // The manager of the bundle; null without one.
    CStateMachineMgr* GetMgr() const { return mMgr; }
    KX::Network* GetNetwork() const { return mNetwork; }

    // One network step of `ms` milliseconds (times the speed).
    void UpdateForLogic(int ms);
    void UpdateActiveState();
    // Whether the last step failed: the network says why, and the pose of
    // the step before stays in the hierarchy.
    bool HasStepFailed() const { return mStepFailed; }
    const char* GetStepFailure() const;

    // Requests by position in the request table, by name and by runtime id.
    bool SendRequest(unsigned index);
    bool CancelRequest(unsigned index);
    bool SendRequest(const char* name);
    bool CancelRequest(const char* name);
    bool SendRequestFromID(unsigned id);
    void CancelAllRequests();
    // Positions (in the request table) of the requests the active states
    // wait for: at most max written, the count of all returned.
    int GetActiveRequests(unsigned* out, unsigned max) const;
    bool SetActiveState(const gutStateInfo& state);
    const dtl::svector<gutStateInfo>& GetActiveStates() const { return mActiveStates; }
    const gutStateInfo& GetCurrentState() const { return mCurrentState; }
    bool SetActiveAnimSet(unsigned index);
    unsigned GetActiveAnimSet() const;

    void SetSpeed(float speed) { mSpeed = speed; }
    float GetSpeed() const { return mSpeed; }
    void SetScale(float scale) { mScale = scale; }
    float GetScale() const { return mScale; }

    // Root-only load spreading over five engine updates by frame slot.
    void SetUpdateRootOnly(bool on);
    bool GetUpdateRootOnly() const { return mUpdateRootOnly; }
    bool ExecuteTransforms() const;
    std::uint32_t GetFrameSlot() const { return mFrameSlot; }

    // Debug hooks.
    void DestroyDbgInfo();
    void ShowDbgEventLogs(const HStrNS& name, bool show);
    CStateMachineDbg* GetDbgInfo() const { return mDbg; }

    // Pose output.
    void UpdateOutput();
    // Writes the pose of the steps taken since the last write, as the render
    // step would have; nothing when the machine has not been stepped since.
    // The engine's frame calls it for every machine (through the manager)
    // after the scene's render update, so that a frame whose time the logic
    // update already covered still shows the network's latest pose.
    void WritePendingPose();
    bool IsPosePending() const { return mPosePending; }
    gfx::CHierarchyNode** GetJointMaps();
    std::uint32_t GetJointMapSize() const { return mJointMap.size(); }
    gfx::CHierarchyNode* FindNode(const HStrNS& boneName) const;

    // Control parameters: a table sharing this machine's, whose entries point
    // at the network's own values. Emptied when the machine goes.
    void InitControlParams();
    CPropTable GetControlParams() const { return mControlParams; }

    // Tracked events.
    void TrackEvents(const HStrNS& name, bool track);
    bool IsEventTracked(const HStrNS& name) const;
    unsigned GetEventBufferSize(const HStrNS& name) const;
    unsigned FindEventBuffer(const HStrNS& name) const;
    // Events that gave way to newer ones in the buffer since it was tracked.
    unsigned GetDroppedEventCount(const HStrNS& name) const;
    int ResetEventBuffer(gutSMEvent* out, int max, const HStrNS& name);
    void UpdateEvents();

    // Snapshots.
    bool RecordSnapshots(unsigned capacity, unsigned interval);
    void PlaySnapshots(float speed, unsigned start, bool interpolate);
    void StopSnapshots();
    void CancelSnapshots();
    void SetSnapshotsSpeed(float speed);
    float GetSnapshotsSpeed() const { return mPlaySpeed; }
    unsigned GetSnapshotsTotalDuration() const { return mRecordedTime; }
    float GetSnapshotFrame() const;
    bool IsSnapshotsPlayFinished() const;
    void CopySnapshotFrame(unsigned k);
    void InterpolateSnapshotFrames(unsigned k, float t);
    ESnapshotMode GetSnapshotMode() const { return mSnapshotMode; }
    const gfx::CFrameSnapshot* GetSnapshotStore() const { return mSnapshots; }

private:
    struct TEventBuffer {
        HStrNS mName;
        dtl::svector<gutSMEvent> mEvents;
        std::uint32_t mDropped = 0;
    };

    bool IsFullUpdate() const;
    bool SetActiveState(const gutStateInfo& state, std::uint32_t depth);
    // Sets or clears a request (by request-table position or by name) on
    // every state machine of the network.
    bool BroadcastRequest(unsigned index, bool set);
    bool BroadcastRequest(const char* name, bool set);
    void RecordStep(int ms);
    // Playback: the total recorded length and the fractional frame of the
    // current position.
    unsigned SnapshotTotal() const;
    // Recording milliseconds from the oldest frame held.
    float SnapshotPosition() const;
    std::uint32_t SnapshotSlot(unsigned k) const;
    void WriteSnapshot(unsigned k, unsigned next, float t);
    void SetSnapshotMode(ESnapshotMode mode) { mSnapshotMode = mode; }

    CStateMachineRes* mRes = nullptr;
    QVP::FastHeapAllocator* mTempAllocator = nullptr;
    void* mTempBlock = nullptr;
    KX::Network* mNetwork = nullptr;
    KX::DispatcherBasic* mDispatcher = nullptr;
    KX::CharacterController* mCharacterController = nullptr;
    dtl::svector<gfx::CHierarchyNode*> mJointMap;
    // Per bone of the joint map, what the pose write does with it: whether
    // it sets the node at all (found and animable) and whether the node
    // hangs from the object's root (its pose turned into scene axes). Both
    // change only with the hierarchy's structure, as the map does.
    enum : std::uint8_t { kJointWritten = 1, kJointUnderRoot = 2 };
    dtl::svector<std::uint8_t> mJointWrites;
    gfx::CScnObj* mObj = nullptr;
    std::uint32_t mJointMapStamp = 0;
    bool mJointMapDirty = true;
    CPropTable mControlParams;
    CStateMachineDbg* mDbg = nullptr;
    dtl::svector<gutStateInfo> mActiveStates;
    dtl::svector<std::uint32_t> mActiveRequests;
    gutStateInfo mCurrentState;
    float mScale = 0.01f;
    float mSpeed = 1.0f;
    dtl::svector<TEventBuffer> mEventBuffers;
    bool mUpdateRootOnly = false;
    bool mOutputWritten = false;
    bool mStepFailed = false;
    // Stepped (or played back) since the pose was last written.
    bool mPosePending = false;
    // The manager this machine holds a reference on and is listed with.
    CStateMachineMgr* mMgr = nullptr;
    std::uint32_t mFrameSlot = 0;
    gfx::CFrameSnapshot* mSnapshots = nullptr;
    std::uint32_t mSnapshotCapacity = 0;
    std::uint32_t mSnapshotInterval = 0;
    int mSnapshotClock = 0;
    std::uint32_t mRecordedTime = 0;
    ESnapshotMode mSnapshotMode = eIdle;
    float mPlaySpeed = 1.0f;
    // The playback position when the clock last started from 0.
    float mPlayBase = 0.f;
    bool mInterpolate = false;
};

} // namespace qor
