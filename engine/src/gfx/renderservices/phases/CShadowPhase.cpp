#include "gfx/renderservices/phases/CShadowPhase.h"

#include <cfloat>
#include <cmath>

#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/TRenderParams.h"
#include "gfx/renderservices/phases/PhaseMatrices.h"
#include "gfx/math/utils.h"
#include "gfx/math/FiniteValues.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "gfx/spatial/CSpatialNode.h"
#include "gfx/spatial/TAABB.h"
#include "gfx/spatial/TFrustum.h"
#include "numeric/vecmath.h"
#include "phy/col/FixedVolGeometry.h"
#include "vyn/GuiDebug.h"

namespace qor::gfx {

namespace {

using V3 = GVec3<float>;
using M4 = GMat4x4<float>;
using numeric::Cross;
using numeric::Dot;
using numeric::Length;
using numeric::Scale;

constexpr unsigned kDirs = 9;

bool Finite(const M4& m)
{
    for (float v : m.m)
        if (!std::isfinite(v)) return false;
    return true;
}

V3 Unit(const V3& v)
{
    const float l = Length(v);
    return l > 0.0f ? Scale(v, 1.0f / l) : V3{0, 0, 0};
}

// A unit vector across `dir`: across `hint` too when the two are not
// (nearly) parallel, else across the world axis least aligned with dir.
V3 Across(const V3& dir, const V3& hint)
{
    const V3 c = Cross(hint, dir);
    if (Length(c) > 1e-4f * Length(hint) * Length(dir)) return Unit(c);
    const float ax = std::fabs(dir.x), ay = std::fabs(dir.y), az = std::fabs(dir.z);
    const V3 axis = (ax <= ay && ax <= az) ? V3{1, 0, 0} : (ay <= az ? V3{0, 1, 0} : V3{0, 0, 1});
    return Unit(Cross(axis, dir));
}

static_assert(sizeof(CShadowPhase::TVol) == 2 * phy::col::kFixedDirCount * sizeof(float), "a volume is its floats");
static_assert(sizeof(V3) == 3 * sizeof(float), "a vector is its floats");

void Grow(CShadowPhase::TVol& into, const CShadowPhase::TVol& vol)
{
    for (unsigned k = 0; k < phy::col::kFixedDirCount; ++k) into.mRanges[k].Add(vol.mRanges[k]);
}

// An orthographic map of the points: x across the light, y along Y, z
// growing towards the light (as in a light's view space).
void FitOrtho(const V3& L, const V3& X, const V3& Y, const V3* p, unsigned n, M4& out)
{
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    const V3 axes[3] = {X, Y, L};
    for (unsigned i = 0; i < n; ++i)
        for (unsigned a = 0; a < 3; ++a) {
            const float v = Dot(axes[a], p[i]);
            lo[a] = std::fmin(lo[a], v);
            hi[a] = std::fmax(hi[a], v);
        }
    M4 m{};
    for (unsigned a = 0; a < 3; ++a) {
        // A flat extent still maps to a finite slab.
        const float extent = std::fmax(hi[a] - lo[a], 1e-6f);
        const float s = 2.0f / extent;
        m(a, 0) = axes[a].x * s;
        m(a, 1) = axes[a].y * s;
        m(a, 2) = axes[a].z * s;
        m(a, 3) = -(hi[a] + lo[a]) / extent;
    }
    m(3, 3) = 1.0f;
    out = m;
}

} // namespace

void CShadowPhase::CResult::Reset()
{
    mMatrix = phasemat::Identity();
    mReceivers.erase(mReceivers.begin(), mReceivers.end());
    mCasters.erase(mCasters.begin(), mCasters.end());
    mReceiverVol = TVol::Empty();
    mCasterVol = TVol::Empty();
    mFocusVol = TVol::Empty();
}

void CShadowPhase::CResult::GetShadowProj(GMat4x4<float>& out, float bias, const GMat4x4<float>& in) const
{
    M4 b{};
    b(0, 0) = 0.5f;
    b(0, 3) = 0.5f;
    b(1, 1) = 0.5f;
    b(1, 3) = 0.5f;
    b(2, 2) = 0.5f;
    b(2, 3) = 0.5f + bias;
    b(3, 3) = 1.0f;
    out = phasemat::Mul(b, in);
}

void CShadowPhase::Execute(const CScnCam* camera, const CScnLight* light, const CSpatialMgr* spatial,
                           const dtl::svector<const CScnFrame*>& frames, const TRenderParams& params, CResult& result)
{
    mResult = &result;
    result.Reset();
    if (!camera || !light) return;
    TView view;
    camera->GetEye(view.mEye);
    camera->GetLookAt(view.mLookAt);
    camera->GetWorld2Cam(view.mWorld2Cam);
    camera->GetWorld2View(view.mWorld2View);
    view.mLightDir = light->GetDirection();
    view.mDirectional = light->GetLightType() == eLightType_Directional;
    dtl::svector<const ISpatialFrame*> list;
    if (!list.reserve(frames.size())) return;
    for (const CScnFrame* frame : frames) (void)list.push_back(frame);
    Execute(view, spatial, list.data(), list.size(), params.Shadows.ShadowMap.ProjectionType, result);
}

void CShadowPhase::Execute(const TView& view, const CSpatialMgr* spatial, const ISpatialFrame* const* frames,
                           std::uint32_t count, std::uint32_t projectionType, CResult& result)
{
    mResult = &result;
    mView = view;
    result.Reset();

    for (std::uint32_t i = 0; i < count; ++i) {
        const ISpatialFrame* frame = frames[i];
        if (!frame || !(frame->GetSpatialInfo().mFlags & kFrameShadowReceiver)) continue;
        if (!result.mReceivers.push_back(frame)) break;
        if (const CSpatialNode* node = frame->GetSpatialNode()) Grow(result.mReceiverVol, node->mVol);
    }
    if (result.mReceivers.empty()) return;

    TVol viewVol = TFrustum(view.mWorld2View).GetFixedVol();
    for (unsigned k = 0; k < phy::col::kFixedDirCount; ++k) {
        auto& r = viewVol.mRanges[k];
        const auto& s = result.mReceiverVol.mRanges[k];
        r.mMin = std::fmax(r.mMin, s.mMin);
        r.mMax = std::fmin(r.mMax, s.mMax);
    }
    if (!view.mDirectional) return;

    // Building a volume's geometry (the prism here, the clip below) costs
    // more than the rest of the phase; both depend on nothing but their
    // inputs, which a still camera and light repeat frame after frame.
    const V3 sweep = Scale(view.mLightDir, -1.0f);
    if (!mKept.mPrismKept || !SameBits(mKept.mViewVol, viewVol) || !SameBits(mKept.mDir, sweep)) {
        mKept.mPrism = phy::col::CConvexPolytope();
        mKept.mPrismMade = phy::col::CreatePolytope(mKept.mPrism, viewVol, sweep, kDirs);
        mKept.mViewVol = viewVol;
        mKept.mDir = sweep;
        mKept.mPrismKept = true;
        mKept.mFocusKept = false;
    }
    if (!mKept.mPrismMade) return;
    const phy::col::CConvexPolytope& prism = mKept.mPrism;
    if (!spatial) return;

    CSpatialMgr::TQueryInfo info[eFrameType_Count];
    info[eFrameType_Object] = {kFrameVisible | kFrameShadowCaster | kFrameEnabled, 0u, kFrameCullable};
    for (unsigned t = 1; t < eFrameType_Count; ++t) info[t] = {0xFFFFFFFFu, 0u, 0u};
    dtl::vector<const ISpatialFrame*> found;
    (void)spatial->Query(info, found, prism);
    for (const ISpatialFrame* frame : found) {
        if (!result.mCasters.push_back(frame)) break;
        if (const CSpatialNode* node = frame->GetSpatialNode()) Grow(result.mCasterVol, node->mVol);
    }
    if (result.mCasters.empty()) return;

    if (!mKept.mFocusKept || !SameBits(mKept.mCasterVol, result.mCasterVol)) {
        mKept.mFocusVol = prism.Clip(result.mCasterVol);
        mKept.mCasterVol = result.mCasterVol;
        mKept.mFocusKept = true;
    }
    result.mFocusVol = mKept.mFocusVol;
    LightView(view, result.mMatrix);
    if (projectionType == 1) (void)ComputeLSPSMShadowMtx();

    // Debug drawing only when switched on and a debug object is registered:
    // shadows do not depend on the debug overlay.
    if (mDrawFocusVolume)
        phy::col::DrawDebug(vyn::dbg::GetFirstGuiDebugObj(), result.mFocusVol, GVec4<float>(0, 1, 0, 1), kDirs);
}

void CShadowPhase::LightView(const TView& view, GMat4x4<float>& out)
{
    const V3 target = numeric::Add(view.mEye, view.mLightDir);
    // The viewing direction is the up hint; along the light it cannot be.
    V3 up = view.mLookAt;
    const V3 c = Cross(up, view.mLightDir);
    if (!(Length(c) > 1e-4f * Length(up) * Length(view.mLightDir))) up = Across(view.mLightDir, V3{0, 0, 0});
    M4 m = phasemat::Identity();
    math::SetToLookAt(view.mEye, target, up, eCoordSystem_RightHanded, m);
    out = m;
}

bool CShadowPhase::ComputeLSPSMShadowMtx()
{
    if (!mResult) return false;
    return ComputeLSPSM(mView, mResult->mFocusVol, mResult->mMatrix);
}

bool CShadowPhase::ComputeLSPSM(const TView& view, const TVol& focus, GMat4x4<float>& out)
{
    V3 corners[48];
    unsigned count = 0;
    if (focus.IsEmpty() || !phy::col::GetVertices(focus, corners, count, kDirs) || count == 0) return false;
    const float dirLength = Length(view.mLightDir);
    if (!(dirLength > 0.0f) || !checks::Finite(view.mLightDir)) return false;
    const V3 L = Scale(view.mLightDir, -1.0f / dirLength);
    const V3 F = view.mLookAt;
    const V3 X = Across(L, F);
    const V3 Z = Cross(L, X);

    // The reference corner: the deepest in camera space.
    V3 Q = corners[0];
    float deepest = -FLT_MAX;
    for (unsigned i = 0; i < count; ++i) {
        const V3& p = corners[i];
        const float d = view.mWorld2Cam(2, 0) * p.x + view.mWorld2Cam(2, 1) * p.y + view.mWorld2Cam(2, 2) * p.z +
                        view.mWorld2Cam(2, 3);
        if (d > deepest) {
            deepest = d;
            Q = p;
        }
    }
    float zmax = -FLT_MAX, zmin = FLT_MAX;
    for (unsigned i = 0; i < count; ++i) {
        const float z = Dot(Z, corners[i]);
        zmax = std::fmax(zmax, z);
        zmin = std::fmin(zmin, z);
    }
    const float h = std::fabs(zmin - zmax);
    // The angle between the view and the light, from unit directions so a
    // light direction of any length gives a cosine within [-1, 1].
    const float cosGamma = std::fmax(-1.0f, std::fmin(1.0f, Dot(Unit(F), Scale(L, -1.0f))));
    const float sinGamma = std::sqrt(1.0f - cosGamma * cosGamma);
    const float radicand = zmax * (zmax + h * sinGamma);
    const float n = (zmax + std::sqrt(radicand)) / sinGamma;

    // Degenerate warps (the light along the view, a negative radicand, a
    // flat volume): the uniform map, an orthographic fit.
    if (!(sinGamma > 1e-3f) || !(radicand >= 0.0f) || !std::isfinite(n) || !(n > 1e-4f * std::fmax(h, 1.0f)) ||
        !(h > 0.0f)) {
        FitOrtho(L, X, Z, corners, count, out);
        return true;
    }

    M4 A{};
    const V3 rows[3] = {X, L, Z};
    const float offsets[3] = {-Dot(X, Q), -Dot(L, Q), -(zmax + n)};
    for (unsigned r = 0; r < 3; ++r) {
        A(r, 0) = rows[r].x;
        A(r, 1) = rows[r].y;
        A(r, 2) = rows[r].z;
        A(r, 3) = offsets[r];
    }
    A(3, 3) = 1.0f;
    M4 P1{};
    math::SetToPerspective(2.0f, 2.0f, n, n + h, eCoordSystem_RightHanded, P1);
    const M4 C = phasemat::Mul(P1, A);
    TAABB box;
    for (unsigned i = 0; i < count; ++i) {
        const V3& p = corners[i];
        float c[4];
        for (unsigned r = 0; r < 4; ++r) c[r] = C(r, 0) * p.x + C(r, 1) * p.y + C(r, 2) * p.z + C(r, 3);
        box.Add(V3{c[0] / c[3], c[1] / c[3], c[2] / c[3]});
    }
    // A flat extent still gets a frustum.
    const float eps = 1e-6f;
    const float right = std::fmax(box.mMax.x, box.mMin.x + eps), top = std::fmax(box.mMax.y, box.mMin.y + eps);
    M4 P2{};
    math::SetToPerspectiveOffCenter(box.mMin.x, right, box.mMin.y, top, n, n + h, eCoordSystem_RightHanded, P2);
    const M4 warped = phasemat::Mul(P2, A);
    // In the warped space the light still travels along y: a shadow map
    // stores depth along it. Clip z of the warp becomes the map's second
    // axis, and the third grows towards the light, as in a light's view
    // space (the shadow-map phase's crop turns that into depth).
    M4 m{};
    for (unsigned c = 0; c < 4; ++c) {
        m(0, c) = warped(0, c);
        m(1, c) = warped(2, c);
        m(2, c) = warped(1, c);
        m(3, c) = warped(3, c);
    }
    if (!Finite(m)) {
        FitOrtho(L, X, Z, corners, count, out);
        return true;
    }
    out = m;
    return true;
}

} // namespace qor::gfx
