/*
 * Runs a camera that sits on a hierarchy root of its own: the node's global pose is the camera's
 * placement, so the methods that move, turn or aim it read that pose and write it back. The camera
 * looks along its negative z axis. The projection is kept apart from the pose, as an angle, an
 * aspect and a clip range from which SetProjectionFOV() builds the matrix. Projecting applies the
 * inverse of the pose and then that matrix; unprojecting and the picking rays go the same way
 * backwards. Two animation slots and a root controller can drive the camera on each Update().
 */
#include "gfx/api/CScnCam.h"

#include <cmath>

#include "gfx/api/AnimKinds.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/DocReading.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/math/matinverse.h"
#include "numeric/vecmath.h"
#include "res/CRes.h"
#include "sal/display/IDisplay.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropRange.h"

namespace qor::gfx {

using numeric::Add;
using numeric::Cross;
using numeric::Normalize;
using numeric::Scale;
using numeric::Sub;

namespace {

GMat4x4<float> Identity4()
{
    GMat4x4<float> m{};
    m(0, 0) = m(1, 1) = m(2, 2) = m(3, 3) = 1.f;
    return m;
}

// The values are laid out row by row, so the three axes become the columns that Column() reads
// back.
GMat3x3<float> FromAxes(const TVec3f& x, const TVec3f& y, const TVec3f& z)
{
    return GMat3x3<float>{{x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z}};
}

TVec3f Column(const GMat3x3<float>& m, unsigned c) { return {m(0, c), m(1, c), m(2, c)}; }

GMat3x3<float> Mul3(const GMat3x3<float>& a, const GMat3x3<float>& b)
{
    GMat3x3<float> o{};
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c) o(r, c) = a(r, 0) * b(0, c) + a(r, 1) * b(1, c) + a(r, 2) * b(2, c);
    return o;
}

// Without a display both outputs stay untouched, so the result has to be tested before they are
// used.
bool DisplaySize(const sal::IDisplay* display, float& width, float& height)
{
    if (!display) return false;
    width = static_cast<float>(display->GetOrientedWidth());
    height = static_cast<float>(display->GetOrientedHeight());
    return true;
}

} // namespace

float GetDisplayAspectRatio(const sal::IDisplay* display)
{
    float w = 0.f;
    float h = 0.f;
    // A 1920 by 1080 display gives about 1.78; without a display the ratio is taken as 1.5.
    return DisplaySize(display, w, h) ? w / h : 1.5f;
}

const sal::IDisplay* CScnCam::GetDisplay() const
{
    const CWorld* world = GetWorld();
    return world ? world->GetDisplay() : nullptr;
}

// Both matrices start as the identity, so they can be multiplied before any projection has been
// set.
CScnCam::CScnCam() : CScnFrame(eFrameType_Camera, 0x100), mProjection(Identity4()), mPostProjection(Identity4()) {}

CScnCam::~CScnCam()
{
    // The debug info ends while the camera is whole: ending reaches its
    // hierarchy animation.
    DestroyDbgInfo();
    DropAnim(mHierAnim);
    DropAnim(mPropAnim);
    SetRootController(nullptr);
}

void CScnCam::Update(int time, int lead)
{
    (void)lead;
    if (mHierAnim && mHierAnim->GetRoot()) mHierAnim->Update(time);
    // Runs after the hierarchy animation, so the controller starts from whatever pose that has
    // left.
    if (mRootController) mRootController->Update(time);
    if (mPropAnim && mPropAnim->GetRoot()) mPropAnim->Update(time);
}

void CScnCam::AddAnimProps(CPropRange& range)
{
    // Handed out as the horizontal angle, whichever kind the camera stores. OnAnimUpdate() relies
    // on the order here: angle first, aspect second.
    const float fov = GetFOV(false);
    // If the angle cannot be added, the aspect is left out as well, since it would take the
    // angle's place in the range.
    if (range.Add(CPropDef(gid_Fov, PropTypeOf<float>()), &fov) == CPropRange::INVALID_PROPERTY) return;
    (void)range.Add(CPropDef(gid_AspectRatio, PropTypeOf<float>()), &mAspect);
}

void CScnCam::OnAnimUpdate(CPropRange& range)
{
    if (!range.UpdateModified()) return;
    const CPropTable* table = range.GetTable();
    // Two entries are needed, as the aspect is read from the one after the first.
    if (!table || range.GetSize() < 2) return;
    const float* fov = table->GetValueAs<float>(range.GetBegin());
    const float* aspect = table->GetValueAs<float>(range.GetBegin() + 1);
    if (!fov || !aspect) return;
    // The animated aspect only serves to turn the animated angle into a vertical one; the
    // projection keeps the camera's own aspect. An angle of 1.2 with an aspect of 1.5 becomes a
    // vertical 0.8.
    if (mVerticalFovAnimation)
        SetProjectionFOV(*fov / *aspect, mAspect, mNear, mFar, true);
    else
        SetProjectionFOV(*fov, mAspect, mNear, mFar, false);
}

void CScnCam::SetRootController(IRootController* controller)
{
    if (controller == mRootController.get()) return;
    // Our reference comes first: the other camera's may be the last one.
    dtl::CRefPtr<IRootController> held(controller);
    if (controller) {
        CScnFrame* bound = controller->GetFrame();
        if (!bound) {
            controller->RegisterFrame(this);
        } else if (bound != this && bound->GetType() == eFrameType_Camera) {
            controller->RegisterFrame(this);
            CScnCam* other = static_cast<CScnCam*>(bound);
            // The other camera's slot is emptied directly, with the controller already registered
            // here, so the two cameras do not both keep it.
            if (other->mRootController.get() == controller) other->mRootController.reset();
        }
    }
    // The new controller is in the slot before the old one is told it is
    // detached; the old one is let go of last, as its release may free it.
    const dtl::CRefPtr<IRootController> old = std::move(mRootController);
    mRootController = std::move(held);
    // The check spares a controller that has meanwhile been registered with another frame.
    if (old && old->GetFrame() == this) old->RegisterFrame(nullptr);
}

void CScnCam::DropAnim(TAnimSlot& slot) { DropAnimSlot(slot); }

CScnAnim* CScnCam::CreateHierarchyAnim()
{
    // The cast relies on Init(), which gives the camera a CHierarchyRoot as its node. Before that
    // mNode is null and no animation is made.
    return MakeAnimSlot(mHierAnim, static_cast<CHierarchyRoot*>(mNode), &NewHierarchyAnim);
}
CScnAnim* CScnCam::CreatePropAnim()
{
    return MakeAnimSlot(mPropAnim, static_cast<CHierarchyRoot*>(mNode), &NewPropAnim);
}

// Takes an animation over from the same slot of another camera, which is found through the frame
// of the animation's root. The present animation is stopped first, so null, or an animation that
// no camera holds in that slot, leaves the slot empty.
void CScnCam::SetAnim(CScnAnim* anim, TAnimSlot CScnCam::*slot)
{
    if ((this->*slot).get() == anim) return;
    DropAnim(this->*slot);
    if (!anim || !anim->GetRoot() || !mNode) return;
    CScnFrame* holder = anim->GetRoot()->GetFrame();
    if (!holder || holder->GetType() != eFrameType_Camera) return;
    CScnCam* other = static_cast<CScnCam*>(holder);
    if ((other->*slot).get() != anim) return;
    // The reference moves with the animation.
    this->*slot = std::move(other->*slot);
    // ResetNode() keeps the queue, where the base class's Init() would cancel it on the change of
    // root.
    anim->ResetNode(static_cast<CHierarchyRoot*>(mNode));
}

bool CScnCam::Init(const THStr& name, const THStr& rootName, const res::CResLock& doc, CHierarchyNode* parent,
                   CWorld* world, bool skipVisuals)
{
    CHierarchyRoot* root = CHierarchyRoot::Make(this, rootName);
    if (!root) return false;
    // Until the base Init() takes the node over, nobody else frees the root, so a refused link has
    // to destroy it here. Later failures leave it to the frame.
    if (parent && !parent->Link(root)) {
        CHierarchyNode::Destroy(root);
        return false;
    }
    if (!CScnFrame::Init(name, doc, root, world, skipVisuals)) return false;
    // Built again, the camera has a new root: its animations, bound to the
    // old one (freed by now), follow it.
    for (TAnimSlot* slot : {&mHierAnim, &mPropAnim})
        if (*slot) (*slot)->ResetNode(root);
    // Without a document the camera is complete but keeps the projection it had, which for a new
    // one is the identity.
    if (doc.IsEmpty()) return true;
    const res::CResLock props = doc(gid_Properties);
    float fov = 0.f;
    float zNear = 0.f;
    float zFar = 0.f;
    // All three numbers are required. The angle is in radians, since GetFOV() passes half of it to
    // std::tan.
    if (!docread::ReadNumber(props(gid_Fov), fov) || !docread::ReadNumber(props(THStr("near")), zNear) ||
        !docread::ReadNumber(props(THStr("far")), zFar)) {
        QOR_CHECK(false, "scene document %s: camera '%s' needs numeric Properties fov, near and far",
                  docread::SourceOf(doc), name.c_str());
        return false;
    }
    const float aspect = GetDisplayAspectRatio(GetDisplay());
    const res::CResLock authored = props(gid_AspectRatio);
    float authoredAspect = 0.f;
    if (authored.IsEmpty()) {
        // With no authored aspect the angle is taken as horizontal, and the vertical extent
        // follows from the display.
        SetProjectionFOV(fov, aspect, zNear, zFar, false);
    } else if (docread::ReadNumber(authored, authoredAspect)) {
        // The authored angle is horizontal for the authored aspect. Dividing gives a vertical
        // angle that stays the same on every display while the width follows the screen: 1.0
        // authored at 1.25 is a vertical 0.8.
        SetProjectionFOV(fov / authoredAspect, aspect, zNear, zFar, true);
    } else {
        QOR_CHECK(false, "scene document %s: camera '%s' has a non-numeric aspectratio", docread::SourceOf(doc),
                  name.c_str());
        return false;
    }
    return true;
}

void CScnCam::SetProjectionFOV(float fov, float aspect, float zNear, float zFar, bool vertical)
{
    GMat4x4<float> perspective{};
    if (vertical)
        math::SetToPerspectiveFovY(fov, aspect, zNear, zFar, mCoordSystem, perspective);
    else
        math::SetToPerspectiveFovX(fov, aspect, zNear, zFar, mCoordSystem, perspective);
    // The post-projection stands on the left and so acts last, on points already projected; a turn
    // made by FlipRight() thus survives each new perspective.
    mProjection = Multiply(mPostProjection, perspective);
    mFov = fov;
    mAspect = aspect;
    mNear = zNear;
    mFar = zFar;
    mVertical = vertical;
}

float CScnCam::GetFOV(bool vertical) const
{
    if (vertical == mVertical) return mFov;
    // The tangents of the half angles differ by the aspect, not the angles themselves. A vertical
    // 1.0 at aspect 1.5 gives tan(0.5) = 0.546, times 1.5 = 0.819, whose arc tangent 0.687 doubles
    // to a horizontal 1.37.
    const float k = mVertical ? mAspect : 1.f / mAspect;
    return 2.f * std::atan(k * std::tan(mFov / 2.f));
}

void CScnCam::FlipRight()
{
    GMat4x4<float> f{};
    // Sends clip x, y to y, -x: a point at the top, (0, 1), lands on the right, (1, 0). Calls add
    // up, so four of them restore the start.
    f(0, 1) = 1.f;
    f(1, 0) = -1.f;
    f(2, 2) = 1.f;
    f(3, 3) = 1.f;
    mPostProjection = Multiply(mPostProjection, f);
    // Made by name and never given a projection: the perspective is the identity.
    if (mFov == 0.f && mNear == 0.f && mFar == 0.f)
        mProjection = mPostProjection;
    else
        SetProjectionFOV(mFov, mAspect, mNear, mFar, mVertical);
}

// Without a node this reads as the identity, and SetPose() drops what is written.
TAffinef CScnCam::GetPose() const { return mNode ? mNode->GetGlobal() : IdentityAffine(); }

void CScnCam::SetPose(const GMat3x3<float>& rot, const TVec3f& eye)
{
    if (mNode) mNode->SetGlobal(TAffinef{rot, eye});
}

void CScnCam::SetView(const TVec3f& eye, const TVec3f& lookAt, const TVec3f& up)
{
    // z points from the target back to the eye, as the camera looks along -z. Eye (0, 0, 5),
    // target at the origin and up (0, 1, 0) give z = (0, 0, 1), x = (1, 0, 0) and y = (0, 1, 0).
    // The eye must differ from the target and up must not be parallel to z, or there is no
    // direction left to normalise.
    const TVec3f z = Normalize(Sub(eye, lookAt));
    const TVec3f x = Normalize(Cross(up, z));
    SetPose(FromAxes(x, Cross(z, x), z), eye);
}

void CScnCam::SetEye(const TVec3f& eye) { SetPose(GetPose().mRot, eye); }

void CScnCam::SetLookAt(const TVec3f& point)
{
    const TAffinef pose = GetPose();
    // The present y axis serves as up, so a tilted camera is not levelled when it is aimed.
    SetView(pose.mPos, point, Column(pose.mRot, 1));
}

void CScnCam::SetUp(const TVec3f& up)
{
    const TAffinef pose = GetPose();
    // Keeping z leaves the view direction alone and changes only the roll. Of up, only the part
    // across z counts.
    const TVec3f z = Column(pose.mRot, 2);
    const TVec3f x = Normalize(Cross(up, z));
    SetPose(FromAxes(x, Cross(z, x), z), pose.mPos);
}

void CScnCam::Rotate(float x, float y, float z)
{
    const float cx = std::cos(x), sx = std::sin(x);
    const float cy = std::cos(y), sy = std::sin(y);
    const float cz = std::cos(z), sz = std::sin(z);
    const GMat3x3<float> rx{{1, 0, 0, 0, cx, -sx, 0, sx, cx}};
    const GMat3x3<float> ry{{cy, 0, sy, 0, 1, 0, -sy, 0, cy}};
    const GMat3x3<float> rz{{cz, -sz, 0, sz, cz, 0, 0, 0, 1}};
    const TAffinef pose = GetPose();
    // Multiplied on the right, the turns are about the camera's own axes: x first, then the y and
    // z axes as already turned. Angles are in radians.
    SetPose(Mul3(Mul3(Mul3(pose.mRot, rx), ry), rz), pose.mPos);
}

void CScnCam::Strafe(const TVec3f& v)
{
    if (!mNode) return;
    const TAffinef pose = GetPose();
    TVec3f eye = pose.mPos;
    // The offset is measured along the camera's axes, so a positive v.z moves it backwards, away
    // from what it looks at.
    eye = Add(eye, Scale(Column(pose.mRot, 0), v.x));
    eye = Add(eye, Scale(Column(pose.mRot, 1), v.y));
    eye = Add(eye, Scale(Column(pose.mRot, 2), v.z));
    mNode->SetGlobalPos(eye);
}

void CScnCam::GetEye(TVec3f& out) const { out = GetPose().mPos; }
void CScnCam::GetUp(TVec3f& out) const { out = Column(GetPose().mRot, 1); }
void CScnCam::GetRight(TVec3f& out) const { out = Scale(Column(GetPose().mRot, 0), -1.f); }
// This is a direction, not the point that was given to SetLookAt().
void CScnCam::GetLookAt(TVec3f& out) const { out = Scale(Column(GetPose().mRot, 2), -1.f); }

void CScnCam::GetWorld2Cam(GMat3x4<float>& out) const
{
    GMat4x4<float> v{};
    GetView(v);
    for (unsigned i = 0; i < 12; ++i) out.m[i] = v.m[i];
}

void CScnCam::GetView(GMat4x4<float>& out) const
{
    // The view matrix is the inverse of the pose. The twelve values fill the upper three rows,
    // which leaves only the corner element to set before inverting.
    const GMat3x4<float> pose = ToMat3x4(GetPose());
    GMat4x4<float> full{};
    for (unsigned i = 0; i < 12; ++i) full.m[i] = pose.m[i];
    full(3, 3) = 1.f;
    gla::Inverse_Mat4x4(out, full);
}

void CScnCam::GetWorld2View(GMat4x4<float>& out) const
{
    GMat4x4<float> view{};
    GetView(view);
    out = Multiply(mProjection, view);
}

GVec4<float> CScnCam::Project(const GVec4<float>& p) const
{
    GMat4x4<float> wv{};
    GetWorld2View(wv);
    return gla::MulVec4(wv, p);
}

TVec3f CScnCam::Project(const TVec3f& p) const
{
    const GVec4<float> c = Project(GVec4<float>{p.x, p.y, p.z, 1.f});
    // The division needs a w other than 0, which rules out points level with the eye under a
    // perspective.
    return {c.x / c.w, c.y / c.w, c.z / c.w};
}

TVec3f CScnCam::UnProject(const TVec3f& ndc) const
{
    GMat4x4<float> wv{};
    GetWorld2View(wv);
    GMat4x4<float> inv{};
    // A projection does not keep 0, 0, 0, 1 as its bottom row, so the full inverse is taken and
    // the result divided by its w.
    gla::FullInverse_Mat4x4(inv, wv);
    const GVec4<float> p = gla::MulVec4(inv, GVec4<float>{ndc.x, ndc.y, ndc.z, 1.f});
    return {p.x / p.w, p.y / p.w, p.z / p.w};
}

TVec3f CScnCam::UnProjectFromScreen(const GVec2<unsigned>& px) const
{
    float w = 0.f;
    float h = 0.f;
    if (!QOR_CHECK(DisplaySize(GetDisplay(), w, h), "gfx::CScnCam::UnProjectFromScreen: no display"))
        return {0.f, 0.f, 0.f};
    // Pixel rows count downwards and the projected y upwards, hence the opposite signs. On an 800
    // by 600 display pixel (400, 150) becomes (0, 0.5).
    return UnProject({2.f * static_cast<float>(px.x) / w - 1.f, 1.f - 2.f * static_cast<float>(px.y) / h, 0.f});
}

void CScnCam::CreateRayParams(const GVec2<float>& ndc, TVec3f& origin, TVec3f& direction) const
{
    GetEye(origin);
    // The unprojected point only fixes the direction; how far it is from the eye drops out in the
    // normalising.
    direction = Normalize(Sub(UnProject({ndc.x, ndc.y, 0.f}), origin));
}

void CScnCam::CreateRayParams(const GVec2<unsigned>& px, TVec3f& origin, TVec3f& direction) const
{
    float w = 0.f;
    float h = 0.f;
    // Without a display origin and direction stay as the caller left them.
    if (!QOR_CHECK(DisplaySize(GetDisplay(), w, h), "gfx::CScnCam::CreateRayParams: no display")) return;
    CreateRayParams(GVec2<float>{2.f * static_cast<float>(px.x) / w - 1.f, 1.f - 2.f * static_cast<float>(px.y) / h},
                    origin, direction);
}

} // namespace qor::gfx
