#pragma once
// The per-machine debug view of the character state machines.
#include "dtl/vector.h"
#include "vyn/dbg/DebugDesktop.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/HashString.h"

namespace qor {

class CStateMachine;

// The debug view of one character state machine (its code lives in
// gut/anm/dbg): a "State Machine" tool bar whose buttons open the machine's
// control parameters, a bar of its requests (each sends one) and a tree of
// its states (each can be forced), switch a drawing of the object's
// hierarchy and one of the network's own pose in character space. It drains the event buffers it was asked to track. The machine
// owns it; closing its main bar deletes it through the machine.
class CStateMachineDbg {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    explicit CStateMachineDbg(CStateMachine* machine);
    ~CStateMachineDbg();
    CStateMachineDbg(const CStateMachineDbg&) = delete;
    CStateMachineDbg& operator=(const CStateMachineDbg&) = delete;

    // After each logic step of the machine.
    void Update();
    // Starts or stops draining the events of a name.
    void LogEvent(const HStrNS& name, bool on);
    // The name's index in the tracked names, or their number when absent.
    int FindEventLog(const HStrNS& name) const;

    void OnShowControlParams(void* user);
    void OnShowRequests(void* user);
    void OnShowStates(void* user);
    void OnToogleHierarchyDraw(void* user);
    void OnTooglePoseDraw(void* user);
    void ApplyRequest(void* requestIndex);
    void OnActivateState(void* nodeId);
    bool SyncControlParams(CPropTable& table);
    void OnClose(vynDebugWidget widget);
    void DrawQorHierarchy();
    // The network's current pose, accumulated from the rig's root bind pose
    // into character space: one line from each joint to its parent. Only
    // joints inside both the pose and the rig's hierarchy are drawn.
    void DrawKXHierarchy();

    CStateMachine* GetMachine() const { return mMachine; }
    const vynDebugWidget& GetMainBar() const { return mMainBar; }
    const vynDebugWidget& GetRequestsBar() const { return mRequestsBar; }
    const vynDebugWidget& GetParamsPanel() const { return mParamsPanel; }
    const vynDebugWidget& GetStatesView() const { return mStatesView; }
    bool GetDrawHierarchy() const { return mDrawHierarchy; }
    bool GetDrawPose() const { return mDrawPose; }
    unsigned GetEventLogCount() const { return mEvents.size(); }

private:
    // The window's title: the object's name, one space, the text.
    HStrNS Title(const char* text) const;
    void FillStateView(const void* node, unsigned parent);

    CStateMachine* mMachine;
    CPropTable mControlParams;
    vynDebugWidget mParamsPanel;
    vynDebugWidget mRequestsBar;
    vynDebugWidget mMainBar;
    vynDebugWidget mStatesView;
    bool mDrawHierarchy = false;
    bool mDrawPose = false;
    dtl::svector<HStrNS> mEvents;
};

} // namespace qor
