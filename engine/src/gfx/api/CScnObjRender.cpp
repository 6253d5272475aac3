// Scene objects during the frame: volumes, updates, passes, commit, ray test
// and debug drawing.
#include <algorithm>
#include <cmath>

#include "gal/ShaderInstance.h"
#include "gal/base/RenderTargetBase.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/CPhysicsBindings.h"
#include "gfx/api/CScnAnim.h"
#include "gfx/api/CScnObj.h"
#include "gfx/math/bvutils.h"
#include "gfx/math/mat3x4.h"
#include "gfx/spatial/BoxRanges.h"
#include "gfx/spatial/CSpatialNode.h"
#include "phy/col/FixedDir.h"
#include "phy/col/FixedVolGeometry.h"
#include "vyn/GuiDebug.h"
#include "vyn/stats.h"

namespace qor::gfx {

namespace {

// The tolerances within which a transform counts as the identity.
constexpr float kScaleTolerance = 0.001f;
constexpr float kRotationTolerance = 0.0001f;
constexpr float kPositionTolerance = 0.001f;

bool UnitScale(const GVec3<float>& s)
{
    return std::fabs(s.x - 1.f) <= kScaleTolerance && std::fabs(s.y - 1.f) <= kScaleTolerance &&
           std::fabs(s.z - 1.f) <= kScaleTolerance;
}

bool IdentityRotation(const GMat3x3<float>& r)
{
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
            if (std::fabs(r.m[3 * i + j] - (i == j ? 1.f : 0.f)) > kRotationTolerance) return false;
    return true;
}

bool ZeroPosition(const GVec3<float>& t)
{
    return std::fabs(t.x) <= kPositionTolerance && std::fabs(t.y) <= kPositionTolerance &&
           std::fabs(t.z) <= kPositionTolerance;
}

bool ExactIdentity(const TAffinef& g, const GVec3<float>& s)
{
    if (g.mPos.x != 0.f || g.mPos.y != 0.f || g.mPos.z != 0.f || s.x != 1.f || s.y != 1.f || s.z != 1.f) return false;
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
            if (g.mRot.m[3 * i + j] != (i == j ? 1.f : 0.f)) return false;
    return true;
}

GVec3<float> operator+(const GVec3<float>& a, const GVec3<float>& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

float MaxOf(const GVec3<float>& s) { return std::max(s.x, std::max(s.y, s.z)); }

GVec3<float> Scaled(const GVec3<float>& p, const GVec3<float>& s) { return {p.x * s.x, p.y * s.y, p.z * s.z}; }

// Where a bone's sphere lies in the world (g: the object's world transform,
// s its scale). The skin is drawn as the palette (the pose in the object's
// frame) under the object's scaled matrix, so the scale moves the bones'
// places with their vertices, though it never reaches the node transforms.
// With a unit scale the bone's own world transform says the same.
TBoundingSphere<float> BoneSphere(const CScnObj::TSkinInfo& bone, const TAffinef& g, const GVec3<float>& s)
{
    if (UnitScale(s)) {
        const TAffinef b = bone.mNode->GetGlobal();
        return {MulVec(b.mRot, bone.mSphere.mCenter) + b.mPos, bone.mSphere.mRadius};
    }
    const TAffinef b = bone.mNode->GetRootRelative();
    return {MulVec(g.mRot, Scaled(MulVec(b.mRot, bone.mSphere.mCenter) + b.mPos, s)) + g.mPos,
            MaxOf(s) * bone.mSphere.mRadius};
}

// Adds n to a counter of the commit. The ids are kept with the generation of
// the statistics manager that made them and looked up again under a new one:
// the manager can end and start again (the engine restarts the runtime core),
// and a kept id would then name another statistic. A failed look-up is tried
// again at the next use, as memory may have come back.
void Count(bool sorted, std::uint32_t n)
{
    if (!n || !vyn::sStatManager) return;
    static unsigned sGeneration = 0;
    static unsigned sIds[2] = {vyn::kStatInvalid, vyn::kStatInvalid};
    if (sGeneration != vyn::Stats_GetGeneration()) {
        sIds[0] = sIds[1] = vyn::kStatInvalid;
        sGeneration = vyn::Stats_GetGeneration();
    }
    unsigned& stat = sIds[sorted ? 1 : 0];
    if (stat == vyn::kStatInvalid)
        stat = vyn::Stats_FindOrCreate<int>(
            vyn::TStatName("RenderService"),
            vyn::TStatName(sorted ? "SortedRenderPrimitives" : "UnsortedRenderPrimitives"));
    if (stat != vyn::kStatInvalid) vyn::Stats_Add<int>(stat, static_cast<int>(n));
}

} // namespace

void CScnObj::UpdateVolume()
{
    if (mVisuals.empty()) {
        mAABB.Init(GVec3<float>{-1.f, -1.f, -1.f}, GVec3<float>{1.f, 1.f, 1.f});
        mBSphere = TBoundingSphere<float>(GVec3<float>{0.f, 0.f, 0.f}, 1.f);
    } else {
        bool first = true;
        for (const TVisualInfo& v : mVisuals) {
            if (!v.mVisual) continue;
            if (first) {
                mAABB = v.mVisual->GetBBox();
                mBSphere = v.mVisual->GetBSphere();
                first = false;
            } else {
                mAABB.Add(v.mVisual->GetBBox());
                mBSphere.Add(v.mVisual->GetBSphere());
            }
        }
    }
    if (mSpatialNode) (void)mSpatialNode->SetDirty();
}

void CScnObj::UpdateSpatial(bool force)
{
    (void)force;
    if (mVisuals.empty() || !mSpatialNode || !mNode) return;
    const TAffinef g = mNode->GetGlobal();
    const GVec3<float> s = mNode->GetScale();
    mRenderMatrix = &mTmpRenderMatrix;
    const bool unitScale = UnitScale(s);
    phy::col::Range<float>* ranges = mSpatialNode->mVol.mRanges;
    // The commit's matrix, while the transform and the object's lines are
    // at hand (a commit checks it is still current before using it).
    if (!(mFlags & kObjFaceCamera)) StoreRenderMatrix(g, s);

    if (mFlags & kObjFaceCamera) {
        const float r = unitScale ? mBSphere.mRadius : mBSphere.mRadius * MaxOf(s);
        const GVec3<float> c = MulVec(g.mRot, mBSphere.mCenter) + g.mPos;
        float proj[phy::col::kFixedDirCount];
        phy::col::FixedDir::Project(c, proj);
        for (unsigned k = 0; k < phy::col::kFixedDirCount; ++k)
            ranges[k] = phy::col::Range<float>{proj[k] - r, proj[k] + r};
        return;
    }

    if (mSkinned) {
        // Bones may have gone since the last bind, with no commit to bind
        // again: their nodes are found afresh before any is read.
        if (const CHierarchyRoot* root = Root(); root && root->GetStructureCounter() != mSkinStamp) BindSkin();
        phy::col::FixedVol<float> vol = phy::col::FixedVol<float>::Empty();
        float sums[phy::col::kFixedDirCount] = {};
        for (const TVisualInfo& v : mVisuals)
            for (const TSkinInfo& bone : v.mSkin) {
                // A bone no node carries has no place: it adds nothing.
                if (!bone.mNode) continue;
                const TBoundingSphere<float> sphere = BoneSphere(bone, g, s);
                phy::col::FixedDir::AddToRanges(sphere.mCenter, sphere.mRadius, vol.mRanges, sums);
            }
        for (unsigned k = 0; k < phy::col::kFixedDirCount; ++k) ranges[k] = vol.mRanges[k];
        return;
    }
    const bool identityRot = IdentityRotation(g.mRot);
    const bool drawnAsIs = identityRot && ZeroPosition(g.mPos) && unitScale;
    // The tolerances only spare the volume work. The world matrix is
    // dropped for an exact identity alone: an object a millimetre off the
    // origin is drawn a millimetre off, not snapped onto it.
    if (drawnAsIs && ExactIdentity(g, s)) mRenderMatrix = nullptr;
    // The box's two corners, scaled as each of its eight would be.
    const bool scaled = identityRot ? !drawnAsIs : !unitScale;
    const GVec3<float> a = scaled ? Scaled(mAABB.mMin, s) : mAABB.mMin;
    const GVec3<float> b = scaled ? Scaled(mAABB.mMax, s) : mAABB.mMax;
    // Both forms set every direction's range: they write the node's volume
    // in place, with no cleared copy to fill and move over.
    if (identityRot)
        MovedBoxRanges(g.mPos, a, b, ranges);
    else
        TurnedBoxRanges(g.mRot, g.mPos, a, b, ranges);
}

void CScnObj::PrefetchSpatial() const
{
    // The node's mark, local pose and cached transform (written when it is
    // refreshed), the box to turn, and the matrix and its stamps the refresh
    // writes.
    if (mNode) {
        const char* node = reinterpret_cast<const char*>(mNode);
        __builtin_prefetch(node);
        __builtin_prefetch(node + 64);
        __builtin_prefetch(node + 128, 1);
    }
    __builtin_prefetch(&mRenderMatrix, 1);
    __builtin_prefetch(&mAABB);
    __builtin_prefetch(&mTmpRenderMatrix, 1);
    __builtin_prefetch(reinterpret_cast<const char*>(&mTmpRenderMatrix + 1) - 1, 1);
}

void CScnObj::Update(int step, int lead)
{
    (void)lead;
    if (step <= 0) return;
    if (mAnimController) mAnimController->Update(step);
    if (mRootController) mRootController->Update(step);
}

void CScnObj::UpdateForRender(int step, int lead)
{
    if (step > 0) {
        if (mAnimController) mAnimController->UpdateForRender(step);
        if (mRootController) mRootController->Update(step);
    }
    const int time = step + lead;
    if (time > 0) {
        if (mPropAnim && mPropAnim->GetRoot()) mPropAnim->Update(time);
        if (mPhysics) {
            mPhysics->UpdateG2P();
            if (mPhysics->GetAutoUpdatePhysics()) mPhysics->UpdatePhysics(static_cast<float>(time) * 0.001f);
            mPhysics->UpdateP2G();
        }
    }
    if (!mContinuousUpdate && !mDirty) return;
    mPasses = 0;
    mContinuousUpdate = false;
    for (const TVisualInfo& v : mVisuals) {
        if (!v.mVisual) continue;
        (void)v.mVisual->Update(static_cast<float>(time) * 0.001f);
        mPasses |= v.mVisual->GetPassMask();
        mContinuousUpdate = mContinuousUpdate || (v.mVisual->GetFlags() & CVisual::kUpdateEveryFrame) != 0;
    }
    if (mDirty) {
        UpdateVolume();
        mDirty = false;
    }
}

unsigned CScnObj::GetPasses() const
{
    if (mDirty) const_cast<CScnObj*>(this)->UpdateForRender(0, 0);
    return mPasses;
}

bool CScnObj::Commit(const CScnObj* const* first, const CScnObj* const* last, const galPass& pass,
                     gal::CRenderTargetBase* target, TKeyDelegate key, std::uint8_t view)
{
    // Each commit reads the object, its transform node and its root's
    // counters. An object whose draws are kept (see KeepDraws) finds them in
    // its own lines; any other reads its list of visuals, the first visual,
    // its list of materials, the first material and its subsets. Both are
    // chains of dependent loads scattered in memory, which with thousands of
    // objects miss the cache one after another: each link is fetched a
    // stage ahead of the next, so that a commit finds them present (hints
    // only: nothing read here decides anything; each stage reads only what
    // the stage before asked for). The spatial node a sort key is made from
    // comes in the same stages.
    constexpr std::ptrdiff_t kAhead = 2;
    std::uint32_t counted[2] = {0u, 0u};
    for (const CScnObj* const* it = first; it != last; ++it) {
        const std::ptrdiff_t left = last - it;
        // The object `stages` stages ahead, and its first visual when its
        // draws are not kept (else null).
        auto ahead = [&](std::ptrdiff_t stages) -> const CScnObj* {
            return left > stages * kAhead ? it[stages * kAhead] : nullptr;
        };
        auto visualAhead = [&](std::ptrdiff_t stages) -> const CVisual* {
            const CScnObj* o = ahead(stages);
            return o && !o->DrawsKept() && !o->mVisuals.empty() ? o->mVisuals[0].mVisual.get() : nullptr;
        };
        if (const CScnObj* o = ahead(6)) {
            __builtin_prefetch(o);
            __builtin_prefetch(&o->mVisuals);
            __builtin_prefetch(&o->mDrawStamp);
            __builtin_prefetch(&o->mKept[kKeptDraws - 1]);
        }
        if (const CScnObj* o = ahead(5)) {
            if (!o->DrawsKept() && !o->mVisuals.empty()) __builtin_prefetch(&o->mVisuals[0]);
            if (const CHierarchyNode* n = o->mNode) n->PrefetchRead();
            // A sort key is made from the object's place, which its
            // spatial node holds (the depth sorter reads its volume).
            if (key && o->mSpatialNode) __builtin_prefetch(o->mSpatialNode);
        }
        if (const CScnObj* o = ahead(4)) {
            if (const CVisual* v = visualAhead(4)) __builtin_prefetch(v);
            if (const CHierarchyRoot* root = o->Root()) root->PrefetchCounters();
        }
        if (const CVisual* v = visualAhead(3)) v->PrefetchMaterials();
        if (const CVisual* v = visualAhead(2); v && v->GetMaterialCount() != 0) __builtin_prefetch(v->GetMaterial(0));
        if (const CVisual* v = visualAhead(1); v && v->GetMaterialCount() != 0)
            if (const CMaterial* m = v->GetMaterial(0); m && !m->GetSubsets().empty())
                __builtin_prefetch(&m->GetSubsets()[0]);
        if (*it) {
            const unsigned k = key ? key(*it) : 0u;
            (void)(*it)->_Commit(pass, target, k, counted[k != 0 ? 1 : 0], view);
        }
    }
    // The counters see the whole range at once: one look-up each instead
    // of one for every material drawn.
    Count(false, counted[0]);
    Count(true, counted[1]);
    return true;
}

bool CScnObj::_Commit(const galPass& pass, gal::CRenderTargetBase* target, unsigned int key) const
{
    std::uint32_t counted = 0;
    const bool ok = _Commit(pass, target, key, counted);
    Count(key != 0, counted);
    return ok;
}

void CScnObj::KeepDraws() const
{
    const std::uint64_t now = CDrawListStamp::Current();
    mDrawStamp = 0;
    mKeptCount = 0;
    mDrawRefused = now; // until the list below is found keepable
    std::uint32_t n = 0;
    for (const TVisualInfo& v : mVisuals) {
        if (!v.mVisual) continue;
        const std::uint32_t flags = v.mVisual->GetFlags();
        if (!(v.mSkin.empty() && v.mPalette.empty()) || (flags & (CVisual::kGeneratesGeometry | CVisual::kOwnMatrices)))
            return;
        for (std::uint32_t m = 0; m < v.mVisual->GetMaterialCount(); ++m) {
            const CMaterial* material = v.mVisual->GetMaterial(m);
            const gal::CShaderInstance* instance = material ? material->GetInstance() : nullptr;
            if (!instance) continue;
            for (std::uint32_t subset : material->GetSubsets()) {
                if (n == kKeptDraws) return;
                mKept[n++] = {instance, v.mId.c_str(), subset, (flags & CVisual::kUsesWorldMatrix) != 0, v.mViews};
            }
        }
    }
    mKeptCount = n;
    mDrawStamp = now;
    mDrawRefused = 0;
}

bool CScnObj::_Commit(const galPass& pass, gal::CRenderTargetBase* target, unsigned int key, std::uint32_t& counted,
                      std::uint8_t viewKind) const
{
    CHierarchyRoot* root = Root();
    if (mVisuals.empty() || !target) {
        mPoseStamp = root ? root->GetUpdateCounter() : 0u;
        return true;
    }
    _BuildTmpRenderMatrix(target);
    // A pass outside 0..31 matches no instance.
    const bool inRange = pass.mIndex >= 0 && pass.mIndex < 32;
    const std::uint32_t bit = inRange ? 1u << static_cast<unsigned>(pass.mIndex) : 0u;
    if (DrawsKept()) {
        // The same draws in the same order as the walk below queues; the
        // pass mask is the instance's own, read as it stands.
        const GMat3x4<float>* view = &target->GetWorld2Cam();
        const GMat4x4<float>* projection = &target->GetCam2View();
        for (std::uint32_t i = 0; i < mKeptCount; ++i) {
            const TKeptDraw& d = mKept[i];
            if (!(d.mInstance->GetPassMask() & bit) || !(d.mViews & viewKind)) continue;
            ++counted;
            target->Commit(*d.mInstance, d.mSubset, d.mWorld ? mRenderMatrix : nullptr, view, projection,
                           dtl::TBaseStrideIterator(), d.mId, key);
        }
        mPoseStamp = root ? root->GetUpdateCounter() : 0u;
        return true;
    }
    for (const TVisualInfo& v : mVisuals) {
        // A visual this view does not draw costs no palette either.
        if (!v.mVisual || !(v.mViews & viewKind)) continue;
        if (mNode && !(v.mSkin.empty() && v.mPalette.empty())) _BuildMatrixPalette(target, v);
        const GMat3x4<float>* world = (v.mVisual->GetFlags() & CVisual::kUsesWorldMatrix) ? mRenderMatrix : nullptr;
        const GMat3x4<float>* view = &target->GetWorld2Cam();
        const GMat4x4<float>* projection = &target->GetCam2View();
        if (v.mVisual->GetFlags() & CVisual::kGeneratesGeometry) v.mVisual->GenerateGeometry(target);
        if (v.mVisual->GetFlags() & CVisual::kOwnMatrices) v.mVisual->GetTransformMatrices(world, view, projection);
        const dtl::TBaseStrideIterator palette =
            v.mPalette.empty() ? dtl::TBaseStrideIterator()
                               : dtl::TStrideConstIterator<GMat3x4<float>>(v.mPalette.data(), v.mPalette.size());
        for (std::uint32_t m = 0; m < v.mVisual->GetMaterialCount(); ++m) {
            const CMaterial* material = v.mVisual->GetMaterial(m);
            const gal::CShaderInstance* instance = material ? material->GetInstance() : nullptr;
            if (!instance || !(instance->GetPassMask() & bit)) continue;
            counted += material->GetSubsets().size();
            for (std::uint32_t subset : material->GetSubsets())
                target->Commit(*instance, subset, world, view, projection, palette, v.mId.c_str(), key);
        }
    }
    // Kept after the walk: nothing it called (a palette, generated geometry)
    // may have made the list differ from what the next commit would walk.
    if (mDrawRefused != CDrawListStamp::Current()) KeepDraws();
    mPoseStamp = root ? root->GetUpdateCounter() : 0u;
    return true;
}

bool CScnObj::TestNearestRayCollision(const GVec3<float>& origin, const GVec3<float>& dir, float& dist)
{
    if (!mSpatialNode || !mNode) return false;
    float t = 0.f;
    if (!math::TestIntersection(origin, dir, mSpatialNode->GetSphere(), t) || dist <= t) return false;
    const GMat3x4<float> g = ToMat3x4(mNode->GetGlobal());
    GMat3x4<float> inv;
    gla::Inverse_Mat3x4(inv, g);
    const GVec3<float> s = mNode->GetScale();
    const GVec3<float> o = gla::MulPoint(inv, origin);
    // A zero scale leaves nothing to hit.
    if (s.x == 0.f || s.y == 0.f || s.z == 0.f) return false;
    const GVec3<float> localOrigin{o.x / s.x, o.y / s.y, o.z / s.z};
    // The direction is scaled as the origin is, so that a hit's distance
    // along the ray stays in world units: distances from objects of
    // different scales, and the sphere test above, compare as they should.
    const GVec3<float> localDir{(inv(0, 0) * dir.x + inv(0, 1) * dir.y + inv(0, 2) * dir.z) / s.x,
                                (inv(1, 0) * dir.x + inv(1, 1) * dir.y + inv(1, 2) * dir.z) / s.y,
                                (inv(2, 0) * dir.x + inv(2, 1) * dir.y + inv(2, 2) * dir.z) / s.z};
    // A skinned visual's vertices lie in its bind pose: its triangles are
    // tested where its bones put them. Bones that face the camera are posed
    // for a view the ray does not know: the spheres that bound the bones
    // (those its volume is made of) answer for them, in world units, as they
    // do for a visual whose triangles are not tested.
    if (mSkinned)
        if (const CHierarchyRoot* root = Root(); root && root->GetStructureCounter() != mSkinStamp) BindSkin();
    bool hit = false;
    for (const TVisualInfo& v : mVisuals) {
        if (!v.mVisual) continue;
        if (v.mVisual->IsSkinned() && !v.mSkin.empty()) {
            if (!(mFlags & kObjBonesFaceCamera) && (v.mVisual->GetFlags() & CVisual::kRayTestsTriangles)) {
                if (TestSkinnedRay(v, localOrigin, localDir, dist)) hit = true;
                continue;
            }
            for (const TSkinInfo& bone : v.mSkin) {
                if (!bone.mNode) continue;
                const TBoundingSphere<float> sphere = BoneSphere(bone, mNode->GetGlobal(), s);
                float at = 0.f;
                if (math::TestIntersection(origin, dir, sphere, at) && at < dist) {
                    dist = at;
                    hit = true;
                }
            }
            continue;
        }
        if (v.mVisual->TestNearestRayCollision(localOrigin, localDir, dist)) hit = true;
    }
    return hit;
}

void CScnObj::DrawDebug(vyn::dbg::IGuiDebugObj* debug, dtl::GFlags<int> flags) const
{
    if (!debug || !mNode) return;
    const TAffinef w = mNode->GetGlobal();
    const GVec3<float> s = mNode->GetScale();
    const float m = MaxOf(s);
    const GVec4<float> none{0.f, 0.f, 0.f, 0.f};
    const GVec4<float> yellow{1.f, 1.f, 0.f, 1.f};
    if (flags.Get() & 0x1) {
        GMat3x4<float> frame = ToMat3x4(w);
        const GVec3<float> c = MulVec(w.mRot, Scaled(mAABB.mCenter, s)) + w.mPos;
        frame(0, 3) = c.x;
        frame(1, 3) = c.y;
        frame(2, 3) = c.z;
        debug->DrawBox(frame, Scaled(mAABB.GetHalfSize(), s), GVec4<float>{0.f, 1.f, 1.f, 1.f}, none);
        if (mSkinned)
            for (const TVisualInfo& v : mVisuals)
                for (const TSkinInfo& bone : v.mSkin) {
                    if (!bone.mNode || !(bone.mSphere.mRadius > 0.f)) continue;
                    const TBoundingSphere<float> sphere = BoneSphere(bone, w, s);
                    debug->DrawSphere(sphere.mCenter, sphere.mRadius, 5, 5, yellow, none);
                }
    }
    if (flags.Get() & 0x2)
        debug->DrawSphere(MulVec(w.mRot, mBSphere.mCenter) + w.mPos, mBSphere.mRadius * m, 5, 5, yellow, none);
    if ((flags.Get() & 0x8) && mSpatialNode)
        phy::col::DrawDebug(debug, mSpatialNode->mVol, GVec4<float>{1.f, 0.f, 1.f, 1.f}, 9);
}

} // namespace qor::gfx
