// Scene objects: skin tables, matrix palettes, camera alignment and the
// render matrix.
#include <bit>
#include <cmath>
#include <cstdint>

#include "gal/Geometry.h"
#include "gal/base/RenderTargetBase.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CScnObj.h"
#include "gfx/math/mat3x4.h"
#include "numeric/vecmath.h"

namespace qor::gfx {

namespace {

// Inverse bind matrices are stored quantised (rotations to 2^-14,
// translations to 2^-12, toward zero) so that palettes built from them match
// on every platform whatever the float arithmetic of the tool that wrote them.
GMat3x4<float> Quantised(const GMat3x4<float>& m)
{
    GMat3x4<float> q;
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned c = 0; c < 3; ++c)
            q(r, c) = static_cast<float>(std::trunc(static_cast<double>(m(r, c)) * 16384.0) / 16384.0);
        q(r, 3) = static_cast<float>(std::trunc(static_cast<double>(m(r, 3)) * 4096.0) / 4096.0);
    }
    return q;
}

// v normalised; false (v untouched) for a length of zero or not finite.
bool Normalise(GVec3<float>& v)
{
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(len > 0.f) || !std::isfinite(len)) return false;
    v = GVec3<float>{v.x / len, v.y / len, v.z / len};
    return true;
}

// A bone's palette entry: from its bind pose to where its node now puts it
// in the object's frame; the identity for a bone no node carries.
GMat3x4<float> PoseMatrix(const CScnObj::TSkinInfo& bone)
{
    if (!bone.mNode) return gla::Identity3x4();
    if (bone.mNode->IsRoot()) return bone.mInvBind;
    GMat3x4<float> m;
    gla::Mul_Mat3x4_Mat3x4(m, ToMat3x4(bone.mNode->GetRootRelative()), bone.mInvBind);
    return m;
}

} // namespace

void Align2Camera(const GVec3<float>& pos, const numeric::TQuaternion<float>& rot, const GMat3x4<float>& view,
                  GMat3x4<float>& out, bool axial, bool towardCamera)
{
    GMat3x4<float> cam;
    gla::Inverse_Mat3x4(cam, view);
    const GVec3<float> camX{cam(0, 0), cam(1, 0), cam(2, 0)};
    const GVec3<float> camZ{cam(0, 2), cam(1, 2), cam(2, 2)};
    const GVec3<float> eye{cam(0, 3), cam(1, 3), cam(2, 3)};
    const GVec3<float> d = towardCamera ? GVec3<float>{eye.x - pos.x, eye.y - pos.y, eye.z - pos.z} : camZ;
    const GMat3x3<float> r = QuatToMatrix(rot);
    GVec3<float> n, z;
    bool ok;
    if (axial) {
        n = GVec3<float>{d.x, d.y, 0.f};
        z = GVec3<float>{0.f, 0.f, 1.f};
        ok = Normalise(n);
    } else {
        n = d;
        ok = Normalise(n);
        z = numeric::Cross(n, camX);
        ok = ok && Normalise(z);
    }
    if (!ok) {
        // No direction to face: the pose stays as it is.
        for (unsigned i = 0; i < 3; ++i) {
            for (unsigned j = 0; j < 3; ++j) out(i, j) = r(i, j);
        }
    } else {
        // X := n x Z makes (X, n, Z) a right-handed basis. Z x n would give
        // the mirror image (determinant -1): the facing object would show
        // back to front and its triangles' winding would flip, so that back
        // face culling drops the side that faces the camera.
        const GVec3<float> x = numeric::Cross(n, z);
        const float m[3][3] = {{x.x, n.x, z.x}, {x.y, n.y, z.y}, {x.z, n.z, z.z}};
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 3; ++j) out(i, j) = m[i][0] * r(0, j) + m[i][1] * r(1, j) + m[i][2] * r(2, j);
    }
    out(0, 3) = pos.x;
    out(1, 3) = pos.y;
    out(2, 3) = pos.z;
}

void CScnObj::ResetSkinTable(TVisualInfo& entry)
{
    CDrawListStamp::Bump();
    entry.mSkin.clear();
    entry.mPalette.clear();
    if (!mNode || !entry.mVisual || !entry.mVisual->IsSkinned()) return;
    const gal::CGeometry* geometry = entry.mVisual->GetGeometry().mGeometry.get();
    if (geometry) {
        if (!entry.mSkin.reserve(geometry->mSkinPoses.size())) return;
        for (const gal::CGeometry::TSkinPose& pose : geometry->mSkinPoses) {
            TSkinInfo bone;
            bone.mName = pose.mName;
            bone.mInvBind = Quantised(pose.mBind);
            bone.mSphere = TBoundingSphere<float>(pose.mSphereCenter, pose.mSphereRadius);
            (void)entry.mSkin.push_back(bone); // room reserved above
        }
    }
    mSkinned = true;
    BindSkin();
}

void CScnObj::ResetSkinTable()
{
    CDrawListStamp::Bump();
    mSkinned = false;
    if (mNode)
        for (TVisualInfo& v : mVisuals) ResetSkinTable(v);
    UpdateVolume();
}

void CScnObj::BindSkin() const
{
    if (!mNode) return;
    for (const TVisualInfo& v : mVisuals)
        for (TSkinInfo& bone : v.mSkin) bone.mNode = mNode->FindChild(bone.mName);
    if (CHierarchyRoot* root = Root()) mSkinStamp = root->GetStructureCounter();
}

void CScnObj::OnHierarchyChanged() const { BindSkin(); }

void CScnObj::_BuildMatrixPalette(gal::CRenderTargetBase* target, const TVisualInfo& entry) const
{
    // A visual without bones has an empty palette whichever way it would be
    // built, and no bones to bind: an unskinned object, the common case,
    // reads nothing more (a skinned visual binds every visual's bones).
    if (entry.mSkin.empty() && entry.mPalette.empty()) return;
    CHierarchyRoot* root = Root();
    if (!mNode || !root) return;
    const bool aligned = (mFlags & kObjBonesFaceCamera) != 0;
    if (!aligned && !entry.mPaletteFacing && mPoseStamp == root->GetUpdateCounter() &&
        entry.mPalette.size() == entry.mSkin.size())
        return;
    if (root->GetStructureCounter() != mSkinStamp) BindSkin();
    entry.mPaletteFacing = aligned && target;
    if (entry.mPaletteFacing)
        TransformToPoseAligned(entry.mSkin, entry.mPalette, target->GetWorld2Cam());
    else
        TransformToPose(entry.mSkin, entry.mPalette);
}

void CScnObj::TransformToPose(dtl::svector<TSkinInfo>& skin, dtl::svector<GMat3x4<float>>& palette) const
{
    if (!palette.resize(skin.size(), gla::Identity3x4())) {
        palette.clear();
        return;
    }
    if (!skin.empty()) ++mPaletteBuilds;
    for (std::uint32_t i = 0; i < skin.size(); ++i) palette[i] = PoseMatrix(skin[i]);
}

bool CScnObj::TestSkinnedRay(const TVisualInfo& entry, const GVec3<float>& origin, const GVec3<float>& dir, float& dist)
{
    // The palette the next commit draws with (built here, not taken from
    // the commit's cache, which may hold an older pose or one facing a
    // camera), and the visual's vertices moved by it.
    if (!mRayPalette.resize(entry.mSkin.size())) return false;
    for (std::uint32_t i = 0; i < entry.mSkin.size(); ++i) mRayPalette[i] = PoseMatrix(entry.mSkin[i]);
    return entry.mVisual->TestNearestSkinnedRayCollision(origin, dir, dist, mRayPalette.data(), mRayPalette.size(),
                                                         mRayVertices);
}

void CScnObj::TransformToPoseAligned(dtl::svector<TSkinInfo>& skin, dtl::svector<GMat3x4<float>>& palette,
                                     const GMat3x4<float>& view) const
{
    if (!mNode || !palette.resize(skin.size(), gla::Identity3x4())) {
        palette.clear();
        return;
    }
    if (!skin.empty()) ++mPaletteBuilds;
    GMat3x4<float> inverse;
    gla::Inverse_Mat3x4(inverse, ToMat3x4(mNode->GetGlobal()));
    for (std::uint32_t i = 0; i < skin.size(); ++i) {
        const TSkinInfo& bone = skin[i];
        if (!bone.mNode) {
            palette[i] = gla::Identity3x4();
            continue;
        }
        GMat3x4<float> facing;
        Align2Camera(bone.mNode->GetGlobal().mPos, bone.mNode->GetGlobalRot(), view, facing, false, true);
        GMat3x4<float> placed;
        gla::Mul_Mat3x4_Mat3x4(placed, facing, bone.mInvBind);
        gla::Mul_Mat3x4_Mat3x4(palette[i], inverse, placed);
    }
}

void CScnObj::StoreRenderMatrix(const TAffinef& world, const GVec3<float>& scale) const
{
    // As the facing form below: the world transform's rows, each column
    // of the turn scaled.
    const float pos[3] = {world.mPos.x, world.mPos.y, world.mPos.z};
    for (unsigned r = 0; r < 3; ++r) {
        mTmpRenderMatrix(r, 0) = world.mRot(r, 0) * scale.x;
        mTmpRenderMatrix(r, 1) = world.mRot(r, 1) * scale.y;
        mTmpRenderMatrix(r, 2) = world.mRot(r, 2) * scale.z;
        mTmpRenderMatrix(r, 3) = pos[r];
    }
    mMatrixStamp = mNode->GetWorldStamp();
    mMatrixScale = scale;
}

bool CScnObj::RenderMatrixCurrent() const
{
    // The scale is compared bit for bit: a zero of the other sign, or a
    // NaN, builds a different matrix.
    const GVec3<float>& s = mNode->GetScale();
    return mMatrixStamp != 0 && !mNode->IsDirty() && mNode->GetWorldStamp() == mMatrixStamp &&
           std::bit_cast<std::uint32_t>(s.x) == std::bit_cast<std::uint32_t>(mMatrixScale.x) &&
           std::bit_cast<std::uint32_t>(s.y) == std::bit_cast<std::uint32_t>(mMatrixScale.y) &&
           std::bit_cast<std::uint32_t>(s.z) == std::bit_cast<std::uint32_t>(mMatrixScale.z);
}

void CScnObj::_BuildTmpRenderMatrix(gal::CRenderTargetBase* target) const
{
    if (!mNode || (!mRenderMatrix && !(mFlags & kObjFaceCamera))) return;
    if (!(mFlags & kObjFaceCamera)) {
        // Usually the volume refresh built it this frame.
        if (!RenderMatrixCurrent()) StoreRenderMatrix(mNode->GetGlobal(), mNode->GetScale());
        return;
    }
    // Facing the camera: built for this view only.
    mMatrixStamp = 0;
    const TAffinef world = mNode->GetGlobal();
    mTmpRenderMatrix = ToMat3x4(world);
    if (target)
        Align2Camera(world.mPos, mNode->GetGlobalRot(), target->GetWorld2Cam(), mTmpRenderMatrix,
                     (mFlags & kObjAlignAxial) != 0, true);
    const GVec3<float> s = mNode->GetScale();
    for (unsigned r = 0; r < 3; ++r) {
        mTmpRenderMatrix(r, 0) *= s.x;
        mTmpRenderMatrix(r, 1) *= s.y;
        mTmpRenderMatrix(r, 2) *= s.z;
    }
}

} // namespace qor::gfx
