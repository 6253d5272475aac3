// Construction, stepping, requests and states of the character state machine.
#include "gut/anm/CStateMachine.h"

#include "QVFastHeapAllocator.h"
#include "QVMemory.h"
#include "QVStringTable.h"
#include "gfx/api/CFrameSnapshot.h"
#include "gfx/api/CScnObj.h"
#include "gfx/spatial/ISpatialFrame.h"
#include "gut/anm/CStateMachineMgr.h"
#include "gut/anm/StateMachineDebug.h"
#include "kxAttribSemantics.h"
#include "kxCharacterControl.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "kxPhysicsNull.h"
#include "vyn/mem/memory.h"

namespace qor {

namespace {

// Requests that resolve to this id are not broadcast.
constexpr std::uint32_t kNoRequest = 0xFFFFFFFFu;
constexpr std::uint16_t kNoNode = 0xFFFF;
// A machine that updates its root only still gets one full update in this many; see IsFullUpdate.
constexpr unsigned kSpreadUpdates = 5;

// The network's outputs the machine reads after a step: they stay filed
// until the next one.
bool KeepOutputs(KX::Network* net)
{
    // Stops at the first output that cannot be filed; the constructor then gives the network up.
    for (std::uint16_t semantic : {std::uint16_t(KX::ATTRIB_SEMANTIC_TRANSFORM_BUFFER),
                                   std::uint16_t(KX::ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM),
                                   std::uint16_t(KX::ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER)})
        if (!net->addPostUpdateAccessAttrib(
                {net->getRootNodeID(), 0xFFFF, semantic, 0xFFFF, KX::AttribAddress::kAnyValidFrame}, 1, true))
            return false;
    return true;
}

} // namespace

CStateMachine::CStateMachine() = default;

// Builds the machine in steps that can each fail. An early return leaves mNetwork null, which the
// other methods test before they use it, and whatever was made by then is freed by the destructor.
CStateMachine::CStateMachine(CStateMachineRes* res)
{
    if (!res) return;
    mRes = res;
    mRes->AddRef();
    // The bundle's manager lists the machine for the engine's frame.
    mMgr = res->GetMgr();
    mMgr->AddRef();
    // Enlisted before there is a network, so the manager may hold a machine that cannot step;
    // UpdateForLogic returns early for it.
    mMgr->Enlist(this);
    KX::NetworkDef* def = mRes->GetNetworkDef();
    if (!def) return;
    const QVP::Memory::Format heap = QVP::FastHeapAllocator::getMemoryRequirements(kTempHeapSize);
    mTempBlock = QVP::Memory::memAllocAligned(heap.size, heap.alignment);
    mTempAllocator = mTempBlock ? QVP::FastHeapAllocator::init(mTempBlock, heap.size, kTempHeapSize) : nullptr;
    mCharacterController = vyn::mem::New<KX::CharacterController>();
    if (!mTempAllocator || !mCharacterController ||
        !KX::CoreTaskIDs::registerQVCoreTasks(KX::DispatcherBasic::registerTask))
        return;
    mDispatcher = KX::DispatcherBasic::createAndInit();
    if (!mDispatcher) return;
    mNetwork = KX::Network::createAndInit(def, mDispatcher, mCharacterController, nullptr, mTempAllocator, nullptr);
    if (!mNetwork) return;
    // The network needs the dispatcher to be created, and the queue and allocators belong to the
    // network, so the two can be joined only now.
    mDispatcher->setTaskQueue(mNetwork->getTaskQueue());
    mDispatcher->setTempMemoryAllocator(mNetwork->getTempMemoryAllocator());
    mDispatcher->setPersistentMemoryAllocator(mNetwork->getPersistentMemoryAllocator());
    if (!KeepOutputs(mNetwork)) {
        // Without its outputs the network is of no use to the later reads, so the machine is left
        // as one that has no network.
        mNetwork->release();
        mNetwork = nullptr;
        return;
    }
    InitControlParams();
}

CStateMachine::~CStateMachine()
{
    DestroyDbgInfo();
    mJointMap.clear();
    // Copies of the table handed out must not reach into a network that
    // is going.
    mControlParams.Remove(0, mControlParams.GetSize());
    // Hands the reserved frame slot back, which needs the manager, so it comes before the manager
    // is released.
    if (mUpdateRootOnly) SetUpdateRootOnly(false);
    if (mDispatcher) mDispatcher->release();
    // The network goes before the resource, whose definition it was made from, and before the
    // scratch block, which its allocator lives in.
    if (mNetwork) mNetwork->release();
    if (mRes) mRes->Release();
    QVP::Memory::memFree(mTempBlock);
    vyn::mem::Delete(mCharacterController);
    vyn::mem::Delete(mSnapshots);
    if (mMgr) {
        // Off the manager's list first: once the reference is given up, the manager may be gone.
        mMgr->Delist(this);
        mMgr->Release();
    }
}

void CStateMachine::RegisterObj(gfx::CScnObj* object)
{
    // Registering the same object keeps its output state and any running snapshot; only the joint
    // map is renewed.
    if (object == mObj) {
        // The same object registers again when it was built again: its
        // nodes are new, so the bones find them afresh.
        if (object) mJointMapDirty = true;
        return;
    }
    mObj = object;
    mJointMapDirty = true;
    // Nothing has been written to the new object, so IsFullUpdate answers true until that has
    // happened.
    mOutputWritten = false;
    // A running snapshot moves over to the new object, or ends when there is none.
    if (mSnapshots && mSnapshots->GetFrame()) {
        if (object)
            mSnapshots->ResetFrame(object);
        else
            mSnapshots->End();
    }
}

void CStateMachine::Update(int ms)
{
    switch (mSnapshotMode) {
    case eIdle: UpdateForLogic(ms); break;
    // Playback leaves the network alone: only the clock moves on, and the pose for the new time is
    // written later.
    case ePlaying:
        mSnapshotClock += ms;
        mPosePending = true;
        break;
    case eRecording: RecordStep(ms); break;
    }
}

void CStateMachine::UpdateForRender(int ms)
{
    Update(ms);
    // While recording, output is held back as long as the snapshot clock stands at 0.
    if (mSnapshotMode != eRecording || mSnapshotClock > 0) UpdateOutput();
    // The pose was dealt with just above, so a later WritePendingPose has nothing to do.
    mPosePending = false;
}

void CStateMachine::WritePendingPose()
{
    if (!mPosePending) return;
    // Cleared first, so that a second call before the next update returns at once.
    mPosePending = false;
    if (mSnapshotMode != eRecording || mSnapshotClock > 0) UpdateOutput();
}

bool CStateMachine::IsFullUpdate() const
{
    // The first output is always a full one, so that a root-only machine does not start with
    // joints that were never written.
    if (!mUpdateRootOnly || !mOutputWritten) return true;
    const unsigned counter = mMgr ? mMgr->GetUpdateCounter() : 0;
    // Slots spread the full updates over the frames: slot 7 gives 7 % 5 = 2, so this machine is
    // full at counters 2, 7, 12 and so on, and slot 8 one frame later.
    return counter % kSpreadUpdates == mFrameSlot % kSpreadUpdates;
}

bool CStateMachine::ExecuteTransforms() const { return IsFullUpdate(); }

void CStateMachine::UpdateForLogic(int ms)
{
    // A disabled object stops the machine altogether: no time passes in the network and no pose
    // becomes pending.
    if (!mRes || !mNetwork || !mObj || !(mObj->GetFlags() & gfx::kFrameEnabled)) return;
    // The network takes seconds: 16 ms at a speed of 2 makes a step of 0.032.
    const float dt = mSpeed * (static_cast<float>(ms) * 0.001f);
    // The whole frame runs, external tasks included, so nothing of it is
    // left on the scratch heap that is emptied below.
    const std::uint32_t result = KX::stepNetwork(*mNetwork, dt, IsFullUpdate());
    mStepFailed = result != KX::Network::kUpdateFinished;
    mPosePending = true;
    mTempAllocator->reset();
    UpdateActiveState();
    UpdateEvents();
    if (mDbg) mDbg->Update();
}

const char* CStateMachine::GetStepFailure() const
{
    // The text is given only if the latest step failed; after a good step the result is null
    // again.
    return mStepFailed && mNetwork ? mNetwork->getUpdateFailure() : nullptr;
}

void CStateMachine::UpdateActiveState()
{
    if (!mRes || !mRes->GetNetworkDef()) return;
    KX::NetworkDef* def = mRes->GetNetworkDef();
    // Emptied, not cleared: both fill again every step into the storage
    // they already hold.
    mActiveStates.erase(mActiveStates.begin(), mActiveStates.end());
    mActiveRequests.erase(mActiveRequests.begin(), mActiveRequests.end());
    // Reset first, so it stays empty when the network has no state machine at its top or no state
    // is active.
    mCurrentState = gutStateInfo();
    if (mNetwork && def->m_networkNode.getNumChildNodes() > 0) {
        // The walk begins at the network's first child and goes down as long as the current state
        // is itself a state machine. If the top machine is in A, and A is a machine in state B,
        // mActiveStates becomes A, B and mCurrentState is B.
        const KX::NodeDef* node = def->getNodeDef(def->m_networkNode.getChildNodeID(0));
        // A state machine can hold itself only in a damaged definition; the
        // depth is bounded by the node count all the same.
        for (std::uint32_t depth = 0;
             node && (node->getFlags() & KX::NodeDef::kStateMachineNode) && depth < def->getNumNodeDefs(); ++depth) {
            const std::uint16_t state = mNetwork->getStateMachineCurrentStateNodeId(node->getNodeID());
            if (state == kNoNode) break;
            node = def->getNodeDef(state);
            if (!node || !mActiveStates.push_back(gutStateInfo(node))) break;
        }
    }
    // The last entry is the deepest state reached.
    if (mActiveStates.size() > 0) mCurrentState = mActiveStates.back();
    // Requests are held by state machines only: a network without any has
    // none active.
    const std::uint32_t n = def->getNumStateMachineNodes() > 0 ? mRes->GetNumRequests() : 0;
    if (!mNetwork || n == 0) return;
    // Few requests: gathered on the stack and appended into the storage the
    // vector keeps from step to step.
    constexpr std::uint32_t kOnStack = 32;
    if (n <= kOnStack) {
        std::uint32_t ids[kOnStack];
        const std::uint32_t count = mNetwork->getActiveRequestIDsFromAllActiveStateMachines(ids, n);
        // Bounded by n as well as by count, since only n places of the array were offered to the
        // network.
        for (std::uint32_t i = 0; i < count && i < n; ++i)
            if (!mActiveRequests.push_back(ids[i])) break;
    } else if (mActiveRequests.resize(n, 0)) {
        // Too many for the stack array: the vector is first grown to n and filled in place, then
        // cut to the number really active.
        const std::uint32_t count = mNetwork->getActiveRequestIDsFromAllActiveStateMachines(mActiveRequests.data(), n);
        (void)mActiveRequests.resize(count < n ? count : n, 0);
    }
}

bool CStateMachine::BroadcastRequest(unsigned index, bool set)
{
    const QVP::StringTable* table =
        mRes && mRes->GetNetworkDef() ? mRes->GetNetworkDef()->getRequestNameTable() : nullptr;
    // The index is a position in the request name table, not an id; the table turns it into the id
    // that the state machines know.
    if (!table || !mNetwork || index >= table->getNumEntries()) return false;
    const std::uint32_t id = table->getID(index);
    return id != kNoRequest && mNetwork->broadcastRequestToStateMachines(id, set);
}

bool CStateMachine::BroadcastRequest(const char* name, bool set)
{
    if (!name || !mRes || !mRes->GetNetworkDef() || !mNetwork) return false;
    const std::uint32_t id = mRes->GetNetworkDef()->getRequestIDFromRequestName(name);
    return id != kNoRequest && mNetwork->broadcastRequestToStateMachines(id, set);
}

bool CStateMachine::SendRequest(unsigned index) { return BroadcastRequest(index, true); }
bool CStateMachine::CancelRequest(unsigned index) { return BroadcastRequest(index, false); }
bool CStateMachine::SendRequest(const char* name) { return BroadcastRequest(name, true); }
bool CStateMachine::CancelRequest(const char* name) { return BroadcastRequest(name, false); }

bool CStateMachine::SendRequestFromID(unsigned id)
{
    // The id is used as given, with no look into the name table, so an id unknown to the
    // definition is left for the network to answer.
    return id != kNoRequest && mRes && mNetwork && mNetwork->broadcastRequestToStateMachines(id, true);
}

void CStateMachine::CancelAllRequests()
{
    if (mNetwork) mNetwork->resetRequestsOnAllStateMachines();
}

// Returns how many requests are active, even when that is more than max or out is null, so a
// caller can ask for the count first. At most max places are written.
int CStateMachine::GetActiveRequests(unsigned* out, unsigned max) const
{
    if (!mNetwork || !mRes || !mRes->GetNetworkDef()) return 0;
    const QVP::StringTable* table = mRes->GetNetworkDef()->getRequestNameTable();
    const std::uint32_t n = mActiveRequests.size();
    for (std::uint32_t i = 0; out && i < n && i < max; ++i) {
        unsigned position = 0;
        if (table && table->getNumEntries() > 0) {
            // Ids are turned back into table positions: with table ids 10, 12, 15, an active 12
            // gives 1, and an id that is not in the table gives 3, the number of entries. Without
            // a table, or with an empty one, the position stays 0.
            position = table->getNumEntries();
            for (std::uint32_t k = 0; k < table->getNumEntries(); ++k)
                if (table->getID(k) == mActiveRequests[i]) {
                    position = k;
                    break;
                }
        }
        out[i] = position;
    }
    return static_cast<int>(n);
}

bool CStateMachine::SetActiveState(const gutStateInfo& state)
{
    // The node count bounds the climb through the parents; with no resource or definition it is 0,
    // and the call below refuses.
    return SetActiveState(state, mRes && mRes->GetNetworkDef() ? mRes->GetNetworkDef()->getNumNodeDefs() : 0);
}

bool CStateMachine::SetActiveState(const gutStateInfo& state, std::uint32_t depth)
{
    if (state.IsEmpty() || !mNetwork || depth == 0) return false;
    const KX::NodeDef* node = state.GetNodeDef();
    const KX::NetworkDef* def = node->getOwningNetworkDef();
    // Node ids mean something only within their own definition, so a state of another network is
    // refused.
    if (!def || def != mRes->GetNetworkDef()) return false;
    const std::uint16_t parentId = node->getParentNodeID();
    const KX::NodeDef* parent = parentId == kNoNode ? nullptr : def->getNodeDef(parentId);
    // Only a direct child of a state machine can be made its current state; a node without a
    // parent is refused as well.
    if (!parent || !(parent->getFlags() & KX::NodeDef::kStateMachineNode)) return false;
    // An inactive machine first becomes the current state of its own
    // machine, up the chain (no deeper than the nodes there are, whatever
    // the definition's parents say).
    if (!mNetwork->isNodeActive(parentId)) (void)SetActiveState(gutStateInfo(parent), depth - 1);
    // Queued after the parents' changes from the recursion above, so the outermost machine comes
    // first. A true result says that this change was queued, not that the state is active yet.
    mNetwork->queueSetStateMachineStateByNodeID(parentId, node->getNodeID());
    return true;
}

bool CStateMachine::SetActiveAnimSet(unsigned index)
{
    // The range is tested before the cast, which would otherwise turn 65536 into set 0.
    if (!mNetwork || !mRes || index > 0xFFFF || !mNetwork->setActiveAnimSetIndex(static_cast<std::uint16_t>(index)))
        return false;
    // The joint map belongs to the set used before, so it has to be built again.
    mJointMapDirty = true;
    return true;
}

unsigned CStateMachine::GetActiveAnimSet() const { return mNetwork ? mNetwork->getActiveAnimSet() : 0; }

void CStateMachine::SetUpdateRootOnly(bool on)
{
    // A repeated call must not reserve a second slot or release one twice.
    if (on == mUpdateRootOnly) return;
    mUpdateRootOnly = on;
    CStateMachineMgr* mgr = mMgr;
    if (on) {
        mFrameSlot = mgr ? mgr->ReserveOffset() : 0;
        // Makes the next update a full one, whatever slot was given.
        mOutputWritten = false;
    } else if (mgr) {
        mgr->ReleaseOffset(mFrameSlot);
    }
}

void CStateMachine::ShowDbgInfo()
{
    if (!mDbg) mDbg = vyn::mem::New<CStateMachineDbg>(this);
}

void CStateMachine::DestroyDbgInfo()
{
    vyn::mem::Delete(mDbg);
    // Null again, so that ShowDbgInfo can make a new one and UpdateForLogic skips it.
    mDbg = nullptr;
}

void CStateMachine::ShowDbgEventLogs(const HStrNS& name, bool show)
{
    ShowDbgInfo();
    // Tested once more, because making the debug object may have failed.
    if (mDbg) mDbg->LogEvent(name, show);
}

} // namespace qor
