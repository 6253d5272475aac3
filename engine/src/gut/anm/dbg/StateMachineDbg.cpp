/*
 * Gives one state machine a set of debug windows and draws its live state on screen. A main tool
 * bar opens with the view, and its buttons open further windows or flip drawing flags that Update
 * reads on each call. Requests and states travel through the widgets as numbers packed into the
 * user pointer, and the button callbacks unpack them and pass them to the machine. Closing the
 * main bar makes the machine delete the view, whereas closing another window only empties its
 * handle so that it can be opened again.
 */
#include <cstdint>

#include "gfx/api/CFrameDbg.h"
#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CScnObj.h"
#include "gut/anm/CStateMachine.h"
#include "gut/anm/CStateMachineRes.h"
#include "gut/anm/StateMachineDebug.h"
#include "vyn/dbg/dsk/Widget.h"
#include "QVBuffer.h"
#include "QVMemory.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxBlendOps.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "kxRig.h"
#include "sal/display/IDisplay.h"
#include "vyn/GuiDebug.h"

namespace qor {

namespace {

const GVec4<float> kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Closes a window without its close delegate and empties the handle.
void CloseQuietly(vynDebugWidget& window, bool toolBar)
{
    if (!gfx::DbgWindowAlive(window)) return;
    // The delegate goes first, so that destroying the window cannot call back into OnClose. For
    // the main bar that would ask the machine to delete a view already being destroyed.
    window.OnCloseDelegate(vynDebugWidget::TOnClose());
    if (toolBar) vynDebugWidgetToolBar(window.Get()).ClearButtons();
    // A copy keeps the widget reachable while the member handle is emptied, so the member no
    // longer refers to the window by the time it is destroyed.
    vynDebugWidget closing = window;
    window = vynDebugWidget();
    (void)closing.Destroy();
}

} // namespace

CStateMachineDbg::CStateMachineDbg(CStateMachine* machine) : mMachine(machine)
{
    // Without a machine no window is opened, and the other methods return early or find nothing to
    // do.
    if (!mMachine) return;
    vynDebugWidgetToolBar bar = vynGetDebugDesktop().CreateToolBar(Title("State Machine"), gfx::DbgWindowParams());
    mMainBar = bar;
    (void)bar.AddToolButton("Show Control Params", dtl::bind_method<&CStateMachineDbg::OnShowControlParams>(this),
                            nullptr);
    (void)bar.AddToolButton("Show Requests", dtl::bind_method<&CStateMachineDbg::OnShowRequests>(this), nullptr);
    (void)bar.AddToolButton("Show States", dtl::bind_method<&CStateMachineDbg::OnShowStates>(this), nullptr);
    (void)bar.AddToolButton("Toogle Hierarchy Draw", dtl::bind_method<&CStateMachineDbg::OnToogleHierarchyDraw>(this),
                            nullptr);
    (void)bar.AddToolButton("Toogle Pose Draw", dtl::bind_method<&CStateMachineDbg::OnTooglePoseDraw>(this), nullptr);
    mMainBar.OnCloseDelegate(dtl::bind_method<&CStateMachineDbg::OnClose>(this));
}

CStateMachineDbg::~CStateMachineDbg()
{
    // Windows go before the data they use: the parameter panel was given the address of
    // mControlParams, so that table is reset only after the panel is closed.
    CloseQuietly(mMainBar, true);
    CloseQuietly(mRequestsBar, true);
    CloseQuietly(mParamsPanel, false);
    CloseQuietly(mStatesView, false);
    mEvents.destroyall();
    mControlParams = CPropTable();
}

// Puts the object's name in front, so that windows of several machines can be told apart: an
// object called Hero gives "Hero Requests". Without an object the bare text is used.
CStateMachineDbg::HStrNS CStateMachineDbg::Title(const char* text) const
{
    const gfx::CScnObj* object = mMachine ? mMachine->GetObj() : nullptr;
    if (!object) return HStrNS(text);
    return object->GetName().Concat(" ").Concat(text);
}

void CStateMachineDbg::OnShowControlParams(void*)
{
    // While the panel is open a second click does nothing, so there is at most one panel and
    // mControlParams is not replaced beneath it.
    if (gfx::DbgWindowAlive(mParamsPanel) || !mMachine) return;
    // Kept in a member because the panel receives its address and goes on using it after this
    // method returns.
    mControlParams = mMachine->GetControlParams();
    mParamsPanel =
        vynGetDebugDesktop().CreateTweakPanel(Title("Control Params"), gfx::DbgWindowParams(), &mControlParams,
                                              dtl::bind_method<&CStateMachineDbg::SyncControlParams>(this), false);
    mParamsPanel.OnCloseDelegate(dtl::bind_method<&CStateMachineDbg::OnClose>(this));
}

// Leaves the table untouched and just returns true.
bool CStateMachineDbg::SyncControlParams(CPropTable&) { return true; }

void CStateMachineDbg::OnShowRequests(void*)
{
    if (gfx::DbgWindowAlive(mRequestsBar) || !mMachine) return;
    vynDebugWidgetToolBar bar = vynGetDebugDesktop().CreateToolBar(Title("Requests"), gfx::DbgWindowParams());
    mRequestsBar = bar;
    // Tool bars open at one place: right of the main bar, whose buttons it
    // would otherwise cover (and take the pointer from).
    if (gfx::DbgWindowAlive(mMainBar) && bar.IsOk()) {
        const auto* main = mMainBar.Get();
        // Ten units to the right of the main bar and level with it: a main bar at x 20 and 200
        // wide puts this one at x 230.
        bar.SetPos(GVec2<float>(main->GetPosRel().x + main->GetSizes().x + 10.0f, main->GetPosRel().y));
    }
    mRequestsBar.OnCloseDelegate(dtl::bind_method<&CStateMachineDbg::OnClose>(this));
    const CStateMachineRes* res = mMachine->GetRes();
    // Without a resource the count is zero, and the bar opens with no buttons.
    const std::uint32_t count = res ? res->GetNumRequests() : 0u;
    for (std::uint32_t i = 0; i < count; ++i) {
        const char* name = res->GetRequestByIndex(i);
        (void)bar.AddToolButton(name ? name : "", dtl::bind_method<&CStateMachineDbg::ApplyRequest>(this),
                                reinterpret_cast<void*>(std::uintptr_t(i)));
    }
}

// Receives the index that OnShowRequests packed into the button's user pointer; it is a number and
// must not be dereferenced.
void CStateMachineDbg::ApplyRequest(void* requestIndex)
{
    const CStateMachineRes* res = mMachine ? mMachine->GetRes() : nullptr;
    if (!res || !res->GetNetworkDef()) return;
    const auto index = reinterpret_cast<std::uintptr_t>(requestIndex);
    // The button holds only a number, so it is compared with the current request count before
    // being sent on.
    if (index >= res->GetNumRequests()) return;
    (void)mMachine->SendRequest(static_cast<unsigned>(index));
}

void CStateMachineDbg::OnShowStates(void*)
{
    if (gfx::DbgWindowAlive(mStatesView) || !mMachine) return;
    mStatesView = vynGetDebugDesktop().CreateTreeView(Title("States"), gfx::DbgWindowParams(), 32);
    mStatesView.OnCloseDelegate(dtl::bind_method<&CStateMachineDbg::OnClose>(this));
    const CStateMachineRes* res = mMachine->GetRes();
    const KX::NetworkDef* net = res ? res->GetNetworkDef() : nullptr;
    // Node 0 is taken as the network's root and the tree starts at its first child. If there is no
    // such child, the window stays open but empty.
    const KX::NodeDef* root = net ? net->getNodeDef(0) : nullptr;
    if (!root || root->getNumChildNodes() == 0) return;
    FillStateView(net->getNodeDef(root->getChildNodeID(0)), 0);
}

// Adds one node under the given tree item, then calls itself for the children with the new item as
// their parent. The window must exist already, as the items go into mStatesView.
void CStateMachineDbg::FillStateView(const void* nodeDef, unsigned parent)
{
    const auto* node = static_cast<const KX::NodeDef*>(nodeDef);
    if (!node) return;
    const KX::NetworkDef* net = node->getOwningNetworkDef();
    vynDebugWidgetTreeView tree(mStatesView.Get());
    const char* name = net ? net->getNodeNameFromNodeID(node->getNodeID()) : nullptr;
    const unsigned item =
        tree.Add(name ? name : "", reinterpret_cast<void*>(std::uintptr_t(node->getNodeID())), parent);
    // If the item could not be added, its children have nothing to hang from, so the whole branch
    // is left out.
    if (item == vynDebugWidgetTreeView::kNotFound) return;
    (void)tree.AddButton(item, "+", dtl::bind_method<&CStateMachineDbg::OnActivateState>(this));
    // Only state machine nodes are opened up. Any other node becomes a leaf, even if it has
    // children of its own, so the tree shows states and not what they are built from.
    if (!net || !(node->getFlags() & KX::NodeDef::kStateMachineNode)) return;
    for (std::uint32_t i = 0; i < node->getNumChildNodes(); ++i)
        FillStateView(net->getNodeDef(node->getChildNodeID(i)), item);
}

void CStateMachineDbg::OnActivateState(void* nodeId)
{
    const CStateMachineRes* res = mMachine ? mMachine->GetRes() : nullptr;
    const KX::NetworkDef* net = res ? res->GetNetworkDef() : nullptr;
    if (!net) return;
    // Undoes the packing in FillStateView: the pointer's value is the node id, cut back to 16
    // bits.
    const auto id = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(nodeId));
    const KX::NodeDef* node = net->getNodeDef(id);
    if (!node) return;
    (void)mMachine->SetActiveState(gutStateInfo(node));
}

// Only flips the flag; the drawing happens in Update, which reads both flags each time it runs.
void CStateMachineDbg::OnToogleHierarchyDraw(void*) { mDrawHierarchy = !mDrawHierarchy; }

void CStateMachineDbg::OnTooglePoseDraw(void*) { mDrawPose = !mDrawPose; }

// Serves all four windows and finds out which one closed by comparing widget pointers. The IsOk
// tests keep an empty widget from matching a handle that is empty as well.
void CStateMachineDbg::OnClose(vynDebugWidget widget)
{
    if (widget.Get() == mMainBar.Get() && mMainBar.IsOk()) {
        vynDebugWidgetToolBar(mMainBar.Get()).ClearButtons();
        // Emptied before the machine is called, because the destructor that follows passes this
        // handle to CloseQuietly, which then has nothing to close.
        mMainBar = vynDebugWidget();
        // The machine deletes this view: nothing after.
        if (mMachine) mMachine->DestroyDbgInfo();
        return;
    }
    if (widget.Get() == mRequestsBar.Get() && mRequestsBar.IsOk()) {
        vynDebugWidgetToolBar(mRequestsBar.Get()).ClearButtons();
        mRequestsBar = vynDebugWidget();
    } else if (widget.Get() == mParamsPanel.Get() && mParamsPanel.IsOk()) {
        mParamsPanel = vynDebugWidget();
    } else if (widget.Get() == mStatesView.Get() && mStatesView.IsOk()) {
        mStatesView = vynDebugWidget();
    }
}

// Draws whatever is switched on, prints the name of the deepest active state, and empties the
// buffers of the logged events. It does nothing without a machine.
void CStateMachineDbg::Update()
{
    if (!mMachine) return;
    if (mDrawHierarchy) DrawQorHierarchy();
    if (mDrawPose) DrawKXHierarchy();
    const auto& states = mMachine->GetActiveStates();
    vyn::dbg::IGuiDebugObj* draw = vyn::dbg::GetFirstGuiDebugObj();
    if (states.size() && draw && !states[states.size() - 1].IsEmpty()) {
        const sal::IDisplay* display = sal::IDisplay::GetMainDisplay();
        const float height = display ? static_cast<float>(display->GetHeight()) : 0.0f;
        const float scale = 1.0f;
        // Sits 40 units above the bottom edge: a display 1080 high gives y 1040.
        draw->DrawText(GVec2<float>{0.0f, height - 40.0f}, states[states.size() - 1].GetName(), false, kWhite, scale);
    }
    gutSMEvent events[16];
    for (const HStrNS& name : mEvents) {
        // Fetches up to 16 events per call and repeats until a call returns nothing more, so a
        // longer backlog is cleared in one update. The fetched events themselves are not read
        // here.
        while (mMachine->ResetEventBuffer(events, 16, name) > 0) {}
    }
}

void CStateMachineDbg::LogEvent(const HStrNS& name, bool on)
{
    const int i = FindEventLog(name);
    // FindEventLog returns the list's size for an unknown name, so an index below the size means
    // the name is listed.
    const bool listed = static_cast<unsigned>(i) < mEvents.size();
    if (on) {
        // An event that is already tracked elsewhere is not listed here. Switching the log off
        // later therefore cannot stop tracking that this view did not start.
        if (listed || !mMachine || mMachine->IsEventTracked(name)) return;
        // The name is stored before tracking starts; if it cannot be stored, tracking is not
        // begun, since nothing here would later end it.
        if (!mEvents.push_back(name)) return;
        mMachine->TrackEvents(name, true);
    } else if (listed) {
        if (mMachine) mMachine->TrackEvents(name, false);
        mEvents.erase(mEvents.begin() + i);
    }
}

int CStateMachineDbg::FindEventLog(const HStrNS& name) const
{
    for (unsigned i = 0; i < mEvents.size(); ++i) {
        if (mEvents[i] == name) return static_cast<int>(i);
    }
    return static_cast<int>(mEvents.size());
}

void CStateMachineDbg::DrawQorHierarchy()
{
    const gfx::CScnObj* object = mMachine ? mMachine->GetObj() : nullptr;
    gfx::CHierarchyNode* top = object ? object->GetNode() : nullptr;
    vyn::dbg::IGuiDebugObj* draw = vyn::dbg::GetFirstGuiDebugObj();
    if (!top || !draw) return;
    // Walks the object's subtree from its top node up to the end marker. The top node also gets a
    // line if it has a parent.
    for (gfx::CHierarchyNode *n = top, *end = top->End(); n != end; n = gfx::CHierarchyNode::Next(n)) {
        const gfx::CHierarchyNode* parent = n->GetParent();
        if (!parent) continue;
        draw->DrawLine(n->GetGlobal().mPos, parent->GetGlobal().mPos, kWhite);
    }
}

// Draws the network's current pose. Its transforms are relative to their parents, so they are
// first accumulated down the rig into a temporary buffer, and then each joint is joined to its
// parent.
void CStateMachineDbg::DrawKXHierarchy()
{
    KX::Network* network = mMachine ? mMachine->GetNetwork() : nullptr;
    vyn::dbg::IGuiDebugObj* draw = vyn::dbg::GetFirstGuiDebugObj();
    if (!network || !draw) return;
    const std::uint32_t count = network->getCurrentTransformCount();
    const QVP::DataBuffer* local = network->getTransforms();
    const KX::AnimRigDef* rig = network->getActiveRig();
    const KX::AttribDataTransformBuffer* bindPose = rig ? rig->getBindPose() : nullptr;
    const QVP::DataBuffer* bind = bindPose ? bindPose->getTransformBuffer() : nullptr;
    // All sources are checked before memory is taken, and an empty bind pose is refused because
    // its first entry is read below.
    if (count == 0 || !local || !bind || bind->getLength() == 0) return;
    // The pose may hold more transforms than the rig has bones: joints past
    // the hierarchy have no parent to read, and are not drawn.
    const std::uint32_t joints = count < rig->getNumBones() ? count : rig->getNumBones();

    // Sized for the full transform count and not for the smaller number of joints drawn.
    const QVP::Memory::Format format = QVP::DataBuffer::getPosQuatMemoryRequirements(count);
    void* block = QVP::Memory::memAllocAligned(format.size, format.alignment);
    if (!block) return;
    // The buffer is built inside block, so freeing block at the end releases it, and pose must not
    // be used after that.
    QVP::DataBuffer* pose =
        QVP::DataBuffer::initPosQuat(QVP::Memory::Resource{static_cast<std::uint8_t*>(block), format}, count);
    // Element 0 holds the positions and element 1 the rotations; the first entry of each, the
    // root's bind transform, is where the accumulation starts.
    const auto& rootPos = *static_cast<const QVP::Vector3*>(bind->getElementData(0));
    const auto& rootQuat = *static_cast<const QVP::Quat*>(bind->getElementData(1));
    if (pose && KX::BlendOpsBase::accumulateTransforms(rootPos, rootQuat, local, rig, pose)) {
        const auto* positions = static_cast<const QVP::Vector3*>(pose->getElementData(0));
        for (std::uint32_t i = 0; i < joints; ++i) {
            const std::uint32_t parent = rig->getParentBoneIndex(i);
            // A root has no parent to draw to, and a parent index at or past joints would read a
            // position outside the range being drawn.
            if (parent == KX::AnimRigDef::kNoParent || parent >= joints) continue;
            const QVP::Vector3& a = positions[i];
            const QVP::Vector3& b = positions[parent];
            draw->DrawLine(GVec3<float>{a.x, a.y, a.z}, GVec3<float>{b.x, b.y, b.z}, kWhite);
        }
    }
    // Reached whether or not the pose could be built, as nothing between the allocation check and
    // here returns early.
    QVP::Memory::memFree(block);
}

} // namespace qor
