// The graphics debug module: camera controllers, drawing, picking and the
// selection, with the debug desktop.
#include "gut/app/modules/GfxDebugMode.h"

#include "dtl/type_id.h"
#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxScnObj.h"
#include "gfx/spatial/CSpatialNode.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/camera/CArcBallCamera.h"
#include "gut/camera/CEditCamera.h"
#include "gut/camera/CFreeCamera.h"
#include "gut/camera/CPropController.h"
#include "phy/col/FixedDir.h"
#include "sal/display/CReferenceResolution.h"
#include "sal/display/IDisplay.h"
#include "sal/platform/DeviceQueries.h"
#include "vyn/GuiDebug.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/Expose.h"
#include "vyn/mem/memory.h"

namespace qor {

namespace {

using TVol = phy::col::FixedVol<float>;

// Adds one volume to another range by range (an empty range takes the other's).
void Merge(TVol& into, const TVol& from)
{
    for (unsigned k = 0; k < phy::col::kFixedDirCount; ++k)
        if (!from.mRanges[k].IsEmpty()) into.mRanges[k].Add(from.mRanges[k]);
}

// The object's world volume: that of its spatial node; false without one.
bool ObjectVolume(const gfx::CScnFrame* frame, TVol& volume)
{
    const gfx::CSpatialNode* node = frame ? frame->GetSpatialNode() : nullptr;
    if (!node) return false;
    volume = node->mVol;
    return true;
}

// How far around each of its nodes an object with nothing to draw is
// framed, so that a lone node still fills a view rather than a point.
constexpr float kBareReach = 0.5f;

// An object with no visuals never gets a volume from the scene: its extent
// is where the nodes of its own tree (a skeleton's joints) are, widened by
// kBareReach. False for anything else, or an object with visuals.
bool BareObjectExtent(const gfx::CScnFrame* frame, TVol& volume)
{
    if (!frame || frame->GetType() != gfx::eFrameType_Object ||
        static_cast<const gfx::CScnObj*>(frame)->GetNumVisuals() != 0)
        return false;
    const gfx::CHierarchyNode* root = frame->GetNode();
    if (!root) return false;
    volume = TVol::Empty();
    const gfx::CHierarchyNode* end = root->End();
    for (const gfx::CHierarchyNode* n = root; n && n != end;) {
        // Objects hung below are framed by their own extents, not this one's.
        if (n != root && n->GetRoot() != root) {
            n = n->End();
            continue;
        }
        float proj[phy::col::kFixedDirCount];
        phy::col::FixedDir::Project(n->GetGlobal().mPos, proj);
        for (unsigned k = 0; k < phy::col::kFixedDirCount; ++k) {
            volume[k].Add(proj[k] - kBareReach);
            volume[k].Add(proj[k] + kBareReach);
        }
        n = gfx::CHierarchyNode::Next(n);
    }
    return true;
}

template <class T> void Destroy(T*& p)
{
    if (p) vyn::mem::Delete(p);
    p = nullptr;
}

} // namespace

CGfxDebugMode::~CGfxDebugMode() { OnLeave(); }

// ---- Life cycle ----------------------------------------------------------------------

void CGfxDebugMode::OnEnter()
{
    // Entering twice starts from a clean state.
    OnLeave();
    if (!mHost) return;
    mEngine = mHost;
    mOwnCamera = mEngine->GetCamera();
    mActive = eFreeController;

    mEngine->PushResolution();
    mEngine->SetResolution(kDebugWidth, kDebugHeight, true);
    mPushedResolution = true;

    mProp = vyn::mem::New<CPropController>();
    if (mProp) (void)mProp->Init(mEngine);
    mArcBall = vyn::mem::New<CArcBallCamera>();
    mControllers[eEditController] = vyn::mem::New<CEditCamera>();
    mControllers[eArcBallController] = mArcBall;
    mControllers[eFreeController] = vyn::mem::New<gut::CFreeCamera>();
    // A controller that cannot start on this engine stays, inert: its
    // updates and events then do nothing.
    for (ICameraCtrl* c : mControllers)
        if (c) (void)c->Init(mEngine);

    mEngine->RegisterOnPreRenderCallback(CEngine::TCallback(this, &CGfxDebugMode::Render));
    mGroupPicking = false;
    Expose(true);

    // The desktop, the display less a band at the top, with its tool bars.
    InitDebugDesktop();
}

void CGfxDebugMode::OnLeave()
{
    CloseToolWindows();
    Expose(false);
    mSelection = gfxScnFrame();
    mOwnCamera = gfxScnCam();
    if (mEngine) mEngine->UnRegisterOnPreRenderCallback(CEngine::TCallback(this, &CGfxDebugMode::Render));
    for (ICameraCtrl*& c : mControllers) Destroy(c);
    mArcBall = nullptr;
    Destroy(mProp);
    if (mPushedResolution && mEngine) mEngine->PopResolution();
    mPushedResolution = false;
    // The desktop's windows stay for the next time it shows; the skeleton
    // list is kept and drawn again after the next entering.
    mEngine = nullptr;
    mActive = eFreeController;
    mGroupPicking = false;
    mFramePending = false;
}

void CGfxDebugMode::Update(const TStepRecord&)
{
    // Skeletons of objects the scene has let go of (only the skeleton holds
    // them) are dropped.
    for (unsigned i = 0; i < mSkeletons.size();) {
        const gfx::CScnObj* obj = mSkeletons[i].GetScnObj();
        if (obj && obj->GetRefCount() == 1)
            mSkeletons.erase(mSkeletons.begin() + i);
        else
            ++i;
    }
    // An object or group chosen in the inspector becomes the selection,
    // without moving the camera.
    const vynBindedObj selected = vynExpose::GetSelectedObj();
    // Every bound object has its constant pointer; the frame is only read
    // here and selected, never changed.
    void* object = const_cast<void*>(selected.GetBindedConstPtr());
    gfx::CScnFrame* frame = nullptr;
    const dtl::TTypeId type = selected.GetBindedType();
    if (type == dtl::TypeId<gfx::CScnFrame>()) {
        auto* f = static_cast<gfx::CScnFrame*>(object);
        if (f && (f->GetType() == gfx::eFrameType_Object || f->GetType() == gfx::eFrameType_Group)) frame = f;
    } else if (type == dtl::TypeId<gfx::CScnObj>()) {
        frame = static_cast<gfx::CScnObj*>(object);
    } else if (type == dtl::TypeId<gfx::CScnGrp>()) {
        frame = static_cast<gfx::CScnGrp*>(object);
    }
    if (frame && frame != mSelection.Get()) SelectObject(gfxScnFrame(frame), false);
}

vyn::TBindHolder CGfxDebugMode::FrameActions()
{
    vyn::TBindHolder holder;
    holder.mGetActions = vyn::TBindHolder::TGetActions(this, &CGfxDebugMode::GetBindingActions);
    holder.mDoAction = vyn::TBindHolder::TDoAction(this, &CGfxDebugMode::DoBindingAction);
    return holder;
}

void CGfxDebugMode::Expose(bool on)
{
    // Removing what was never added succeeds, so leaving undoes whatever
    // entering managed to add.
    vynBindedObj self;
    self._init(dtl::TypeId<CGfxDebugMode>(), nullptr, this, this);
    const vyn::TBindHolder actions = FrameActions();
    const dtl::TTypeId framed[] = {dtl::TypeId<gfx::CScnCam>(), dtl::TypeId<gfx::CScnObj>(),
                                   dtl::TypeId<gfx::CScnFrame>()};
    if (on) {
        (void)vyn::AddBind(dtl::TypeId<CGfxDebugMode>(), mBinder);
        vynExpose::AttachObject(self, vyn::TBindName(), vyn::TBindName("GfxDebugMode"), vyn::TBindName("Top"));
        for (dtl::TTypeId type : framed) (void)vyn::AddBind(type, actions);
        return;
    }
    (void)vyn::RemoveBind(dtl::TypeId<CGfxDebugMode>(), mBinder);
    vynExpose::DettachObject(self);
    for (dtl::TTypeId type : framed) (void)vyn::RemoveBind(type, actions);
}

// ---- Drawing -------------------------------------------------------------------------

void CGfxDebugMode::Render(unsigned int elapsedMs)
{
    if (!mEngine) return;
    if (OwnCameraIsCurrent()) {
        vyn::dbg::IGuiDebugObj* draw = vyn::dbg::GetFirstGuiDebugObj();
        if (mSelection.IsOk()) {
            GVec3<float> target;
            float distance = 0.0f;
            if (mArcBall) {
                GetArcBallTargetDist(target, distance);
                mArcBall->SetTarget(target);
                mArcBall->SetMinDistance(distance);
            }
            // A selection without a volume draws no box.
            TVol volume = TVol::Empty();
            const bool placed = SelectionVolume(volume);
            // A selection made before the scene placed it is framed once it
            // has a volume.
            if (placed && mFramePending) FrameSelection();
            if (placed && draw)
                draw->DrawAABB(GVec3<float>(volume[0].mMin, volume[1].mMin, volume[2].mMin),
                               GVec3<float>(volume[0].mMax, volume[1].mMax, volume[2].mMax),
                               GVec4<float>(1.0f, 1.0f, 0.0f, 1.0f), GVec4<float>(0.0f, 0.0f, 0.0f, 0.0f));
        }
        if (ICameraCtrl* c = GetController(mActive)) c->Update(static_cast<int>(elapsedMs));
        if (draw) {
            draw->DrawAxis(GMat3x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}, 1000.0f);
            draw->DrawGrid(GVec3<float>(-5.0f, -5.0f, 0.0f), GVec3<float>(1.0f, 0.0f, 0.0f),
                           GVec3<float>(0.0f, 1.0f, 0.0f), 10.0f, 10.0f, 10, 10, GVec4<float>(1.0f, 1.0f, 1.0f, 1.0f),
                           GVec4<float>(0.0f, 0.0f, 0.0f, 0.0f));
        }
    }
    // Asked of the engine each time: an engine started again has a new desktop.
    vynDebugDesktop desktop = mEngine->GetDebugDesktop();
    desktop.Update(static_cast<double>(elapsedMs) * 0.001);
    desktop.Render();
    for (unsigned i = 0; i < mSkeletons.size(); ++i) mSkeletons[i].Get()->Render();
}

// ---- Input ---------------------------------------------------------------------------

GVec2<float> CGfxDebugMode::ToDisplayPixels(const vyn::input::TMouseEvent& mouse) const
{
    // Pointer events come in the reference units the game's screens are laid
    // out in.
    return mEngine->GetReferenceResolution().ConvertToDisplay(
        GVec2<float>(static_cast<float>(mouse.mX), static_cast<float>(mouse.mY)));
}

bool CGfxDebugMode::OfferToDesktop(const vyn::input::TInputEvent& event)
{
    if (!mEngine) return false;
    vynDebugDesktop desktop = mEngine->GetDebugDesktop();
    switch (event.GetType()) {
    case vyn::input::eInputMouse: {
        // The desktop lies and draws in the view's points: display pixels
        // over the view's render factor.
        vyn::input::TMouseEvent mouse = event.AsMouse();
        const GVec2<float> p = ToDisplayPixels(mouse);
        const float factor = sal::app::iPhone::GetiOSRenderFactor();
        const float scale = factor > 0.0f ? 1.0f / factor : 1.0f;
        mouse.mX = static_cast<std::int32_t>(p.x * scale);
        mouse.mY = static_cast<std::int32_t>(p.y * scale);
        return desktop.OnMouseEvent(mouse);
    }
    case vyn::input::eInputKeyboard: return desktop.OnKeyboardEvent(event.AsKeyboard());
    default: return false;
    }
}

// The desktop has been offered every event by the application before any
// module, so the handlers below do not offer it again.
bool CGfxDebugMode::OnKeyboardEvent(const vyn::input::TKeyboardEvent& event)
{
    if (!mEngine) return false;
    const unsigned int key = static_cast<unsigned int>(event.mKey);
    // One event matches one debug key at most; the controller still sees it.
    if ((event.mFlags & 1u) != 0 && event.mEvent == vyn::input::eKeyReleased) {
        if (key == kKeyFreeController)
            ActiveFreeController();
        else if (key == kKeySkeleton)
            ToogleSkeletonShow();
        else if (key == kKeyRootController)
            ToogleRootController();
        else if (key == kKeyStartContent)
            LoadDefaultParams();
    }
    if (key == kKeyGroupPicking) mGroupPicking = event.mEvent == vyn::input::eKeyPressed;
    if (!OwnCameraIsCurrent()) return false;
    ICameraCtrl* c = GetController(mActive);
    return c && c->OnKeyboard(event);
}

bool CGfxDebugMode::OnMouseEvent(const vyn::input::TMouseEvent& event)
{
    if (!mEngine || !OwnCameraIsCurrent()) return false;
    if (ICameraCtrl* c = GetController(mActive); c && c->OnMouse(event)) return true;
    // A release reports in mButton the button that came free (mButtons holds
    // what stays held): the first one picks.
    if (event.mAction != vyn::input::eMouseRelease || (event.mButton & 1u) == 0) return false;
    Pick(event);
    return true;
}

void CGfxDebugMode::Pick(const vyn::input::TMouseEvent& event)
{
    const GVec2<float> p = ToDisplayPixels(event);
    // Any position converts: off the display it is held to a pixel range
    // no display reaches, never cast from a value out of range.
    auto pixel = [](float v) { return v > 0.0f ? static_cast<unsigned>(v < 65535.0f ? v : 65535.0f) : 0u; };
    const GVec2<unsigned> px(pixel(p.x), pixel(p.y));
    GVec3<float> origin(0.0f, 0.0f, 0.0f), direction(0.0f, 0.0f, 0.0f);
    mEngine->GetCamera().CreateRayParams(px, origin, direction);
    // A tap that hits nothing leaves nothing selected.
    SelectObject(gfxScnFrame(), false);
    gfxScene& scene = mEngine->GetScene();
    float best = 0.0f;
    for (unsigned i = 0; i < scene.GetGroupCount(); ++i) {
        float distance = 0.0f;
        GVec3<float> point;
        const gfxScnObj hit = scene.GetGroup(i).SelectObj(origin, direction, distance, point);
        if (!hit.IsOk()) continue;
        // The nearest over all groups; an earlier group keeps equal distances.
        if (mSelection.IsOk() && !(distance < best)) continue;
        SelectObject(mGroupPicking ? hit.GetParentGroup().GetFrame() : hit.GetFrame(), false);
        best = distance;
    }
}

bool CGfxDebugMode::OwnCameraIsCurrent() const
{
    return mEngine && mOwnCamera.IsOk() && mEngine->GetCamera() == mOwnCamera;
}

// ---- Selection and controllers ------------------------------------------------------

void CGfxDebugMode::SelectObject(const gfxScnFrame& frame, bool moveCamera)
{
    if (frame.Get() == mSelection.Get()) return;
    mSelection = frame;
    if (frame.IsOk()) {
        vynBindedObj bound;
        bound._init(dtl::TypeId<gfx::CScnFrame>(), frame.Get(), frame.Get(), frame.Get());
        vynExpose::SetSelectedObj(bound);
    }
    mFramePending = false;
    if (!moveCamera) return;
    TVol volume = TVol::Empty();
    if (frame.IsOk() && !SelectionVolume(volume) && !BareObjectExtent(frame.Get(), volume)) {
        // Content loaded this frame has no volume until the scene updates:
        // framing it now would aim at nothing.
        mFramePending = true;
        return;
    }
    FrameSelection();
}

void CGfxDebugMode::FrameSelection()
{
    mFramePending = false;
    // Framed with the orbit camera, then handed to the free camera from there.
    if (mSelection.IsOk() && mArcBall) ActiveArcBallController();
    ActiveFreeController();
}

bool CGfxDebugMode::SelectionVolume(TVol& volume) const
{
    return GetSelectionBV(volume) && !volume[0].IsEmpty() && !volume[1].IsEmpty() && !volume[2].IsEmpty();
}

void CGfxDebugMode::Select(const gfxScnFrame& frame, bool force)
{
    CGameApp* app = CGameApp::GetInstance();
    CGameModuleManager* manager = app ? app->GetModuleManager() : nullptr;
    if (!manager) return;
    const int id = manager->GetGameModuleIDFromType(GetClassType());
    if (id == CGameModuleManager::kInvalidId || manager->GetModuleState(id) != CGameModuleManager::eEnabled) return;
    auto* module = static_cast<CGfxDebugMode*>(manager->GetGameModule(id));
    if (!module || (!force && module->mSelection.IsOk())) return;
    module->SelectObject(frame, true);
}

void CGfxDebugMode::EndActive()
{
    if (ICameraCtrl* c = GetController(mActive)) c->End();
}

void CGfxDebugMode::ActiveArcBallController()
{
    if (!mArcBall) return;
    EndActive();
    mActive = eArcBallController;
    GVec3<float> target;
    float distance = 0.0f;
    GetArcBallTargetDist(target, distance);
    (void)mArcBall->InitFromTarget(mEngine, target, distance);
    mArcBall->Update(0);
}

void CGfxDebugMode::ActiveFreeController()
{
    ICameraCtrl* free = mControllers[eFreeController];
    if (!free) return;
    EndActive();
    mActive = eFreeController;
    (void)free->Init(mEngine);
}

void CGfxDebugMode::ActiveDefaultCamera()
{
    if (mEngine && mOwnCamera.IsOk()) mEngine->SetCamera(mOwnCamera);
}

void CGfxDebugMode::GetArcBallTargetDist(GVec3<float>& target, float& distance) const
{
    TVol volume = TVol::Empty();
    if (mSelection.IsOk()) {
        if (!SelectionVolume(volume) && !BareObjectExtent(mSelection.Get(), volume)) (void)GetSelectionBV(volume);
    } else if (mEngine) {
        // Every group's volume, widened by its corner points along the fixed
        // directions.
        const gfxScene& scene = mEngine->GetScene();
        for (unsigned i = 0; i < scene.GetGroupCount(); ++i) {
            TVol group = TVol::Empty();
            (void)GetBVRec(scene.GetGroup(i).GetFrame(), group);
            if (group[0].IsEmpty() || group[1].IsEmpty() || group[2].IsEmpty()) continue;
            for (int c = 0; c < 8; ++c) {
                const GVec3<float> p((c & 1) ? group[0].mMax : group[0].mMin, (c & 2) ? group[1].mMax : group[1].mMin,
                                     (c & 4) ? group[2].mMax : group[2].mMin);
                float proj[phy::col::kFixedDirCount];
                phy::col::FixedDir::Project(p, proj);
                for (unsigned k = 0; k < phy::col::kFixedDirCount; ++k) volume[k].Add(proj[k]);
            }
        }
    }
    target = GVec3<float>((volume[0].mMin + volume[0].mMax) * 0.5f, (volume[1].mMin + volume[1].mMax) * 0.5f,
                          (volume[2].mMin + volume[2].mMax) * 0.5f);
    distance = 0.0f;
    for (const auto& r : volume.mRanges) {
        const float half = (r.mMax - r.mMin) * 0.5f;
        if (half > distance) distance = half;
    }
}

// ---- Volumes and skeletons ------------------------------------------------------------

bool CGfxDebugMode::GetBVRec(const gfxScnFrame& frame, TVol& volume) const
{
    const gfx::CScnFrame* f = frame.Get();
    if (!f) return false;
    bool found = false;
    if (f->GetType() == gfx::eFrameType_Object) {
        found = true;
        TVol own;
        if (ObjectVolume(f, own)) Merge(volume, own);
    }
    for (gfxScnFrame child = frame.GetFirstChild(); child.IsOk(); child = child.GetNextSibling())
        found = GetBVRec(child, volume) || found;
    return found;
}

bool CGfxDebugMode::GetSelectionBV(TVol& volume) const
{
    const gfx::CScnFrame* f = mSelection.Get();
    if (!f) return false;
    if (f->GetType() == gfx::eFrameType_Object) {
        (void)ObjectVolume(f, volume);
        return true;
    }
    if (f->GetType() == gfx::eFrameType_Group) {
        volume = TVol::Empty();
        return GetBVRec(mSelection, volume);
    }
    return false;
}

unsigned CGfxDebugMode::FindSkeleton(const gfx::CScnObj* object) const
{
    for (unsigned i = 0; i < mSkeletons.size(); ++i)
        if (mSkeletons[i].GetScnObj() == object) return i;
    return mSkeletons.size();
}

void CGfxDebugMode::ToogleSkeletonShow()
{
    gfx::CScnFrame* f = mSelection.Get();
    if (!f || f->GetType() != gfx::eFrameType_Object) return;
    auto* object = static_cast<gfx::CScnObj*>(f);
    const unsigned i = FindSkeleton(object);
    if (i < mSkeletons.size()) {
        if (mSkeletons[i].GetShowType() == CDebugSkeleton::eShowBones)
            mSkeletons[i].SetShowType(CDebugSkeleton::eShowLines);
        else
            mSkeletons.erase(mSkeletons.begin() + i);
        return;
    }
    gutDebugSkeleton skeleton(object);
    if (!skeleton.IsOk()) return;
    skeleton.SetShowType(CDebugSkeleton::eShowBones);
    (void)mSkeletons.push_back(skeleton);
}

gutDebugSkeleton* CGfxDebugMode::SelectedSkeleton()
{
    gfx::CScnFrame* f = mSelection.Get();
    if (!f || f->GetType() != gfx::eFrameType_Object) return nullptr;
    const unsigned i = FindSkeleton(static_cast<gfx::CScnObj*>(f));
    return i < mSkeletons.size() ? &mSkeletons[i] : nullptr;
}

void CGfxDebugMode::ToogleSkeletonConvention()
{
    gutDebugSkeleton* skeleton = SelectedSkeleton();
    if (!skeleton) return;
    switch (skeleton->GetUpConvention()) {
    case CDebugSkeleton::eUpFrontZ: skeleton->SetUpConvention(CDebugSkeleton::eUpY); break;
    case CDebugSkeleton::eUpZ:
    case CDebugSkeleton::eUpY: skeleton->SetUpConvention(CDebugSkeleton::eUpFrontZ); break;
    default: break;
    }
}

void CGfxDebugMode::SetSkeletonConvention(gutDebugSkeleton::EUpConvention convention)
{
    if (gutDebugSkeleton* skeleton = SelectedSkeleton()) skeleton->SetUpConvention(convention);
}

// ---- Scene ----------------------------------------------------------------------------

void CGfxDebugMode::ClearState() { SelectObject(gfxScnFrame(), false); }

void CGfxDebugMode::ClearScene()
{
    ClearState();
    if (!mEngine) return;
    gfxScene& scene = mEngine->GetScene();
    while (scene.GetGroupCount() > 0) {
        gfxScnGrp group = scene.GetGroup(0);
        if (!scene.RemoveGroup(group)) break; // a group the scene will not give up ends the loop
    }
}

} // namespace qor
