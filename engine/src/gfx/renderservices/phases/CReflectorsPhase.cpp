/*
 * Draws planar mirrors: for each reflector the camera is mirrored in its plane, the scene is drawn
 * from there, and the mirror's objects show the result. The collector turns reflectors into
 * records of matrices, corners and visible objects. Process walks these records, culls against
 * each mirrored view and draws, either straight into the target or into a texture that the binder
 * hands to the materials. A mirror's objects are hidden while its reflection is drawn. In the
 * direct mode they stay hidden after Process, and in the texture mode the textures stay held, so
 * Clear must follow once the frame is done.
 */
#include "gfx/renderservices/phases/CReflectorsPhase.h"

#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/base/StateManagerBase.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnReflector.h"
#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/TransformMath.h"
#include "gfx/math/mat3x4.h"
#include "gfx/math/utils.h"
#include "gfx/renderservices/phases/PhaseMatrices.h"
#include "gfx/api/TRenderData.h"
#include "gfx/spatial/CSpatialNode.h"
#include "numeric/vecmath.h"

#include <cmath>

namespace qor::gfx {

namespace {

using M4 = GMat4x4<float>;
using V3 = GVec3<float>;

// A unit vector along v; false when v has no usable length.
bool Unit(const V3& v, V3& out)
{
    const float len = numeric::Length(v);
    // The negated test also turns away a NaN length. On failure out keeps its old value, so the
    // collector's zero t and b stay zero.
    if (!(len > 1e-12f) || !std::isfinite(len)) return false;
    out = V3{v.x / len, v.y / len, v.z / len};
    return true;
}

// Widens rect (x min, x max, y min, y max) to where m puts q on screen;
// false when q lies at or behind the eye, where no screen place bounds it.
bool AddToRect(const M4& m, const V3& q, float rect[4])
{
    const float x = m(0, 0) * q.x + m(0, 1) * q.y + m(0, 2) * q.z + m(0, 3);
    const float y = m(1, 0) * q.x + m(1, 1) * q.y + m(1, 2) * q.z + m(1, 3);
    const float w = m(3, 0) * q.x + m(3, 1) * q.y + m(3, 2) * q.z + m(3, 3);
    // Also false for a NaN w. Each false return leaves rect as it was, and Footprint then settles
    // for the whole view.
    if (!(w > 1e-6f)) return false;
    const float sx = x / w, sy = y / w;
    if (!std::isfinite(sx) || !std::isfinite(sy)) return false;
    rect[0] = sx < rect[0] ? sx : rect[0];
    rect[1] = sx > rect[1] ? sx : rect[1];
    rect[2] = sy < rect[2] ? sy : rect[2];
    rect[3] = sy > rect[3] ? sy : rect[3];
    return true;
}

// Walks the whole subtree, also below frames that are hidden or are not objects. Only objects
// visible now are taken, so showing the list again later cannot reveal one that was hidden before.
void AddObjs(const CScnFrame* frame, dtl::vector<const CScnFrame*>& items)
{
    if (!frame) return;
    if (frame->GetType() == eFrameType_Object && (frame->GetFlags() & kFrameVisible)) (void)items.push_back(frame);
    for (const CScnFrame* child = frame->GetChild(); child; child = child->GetNextSibling()) AddObjs(child, items);
}

} // namespace

// Hands out the next record, reusing one already in mReflectors before growing the vector. Only
// the reflector and the items are reset; the corners, eye and matrices are for Execute to write.
// The pointer holds until the next Push, since growing may move the records.
CReflectorsPhase::CCollector::CReflector* CReflectorsPhase::CCollector::CResult::Push()
{
    if (mCount >= mReflectors.size() && !mReflectors.resize(mCount + 1)) return nullptr;
    CReflector& e = mReflectors[mCount++];
    e.mReflector = nullptr;
    e.mItems.erase(e.mItems.begin(), e.mItems.end());
    return &e;
}

bool CReflectorsPhase::CCollector::Execute(const CScnCam* camera, const dtl::TBaseStrideIterator& frames,
                                           CResult& result)
{
    result.Clear();
    if (!camera || frames.size() == 0 || !frames.is<const CScnFrame*>()) return true;
    for (std::uint32_t i = 0; i < frames.size(); ++i) {
        const CScnFrame* frame = FrameAt(frames, i);
        if (!frame || frame->GetType() != eFrameType_Reflector) continue;
        const auto* reflector = static_cast<const CScnReflector*>(frame);
        CReflector* e = result.Push();
        // No room for another record: the mirrors collected so far are kept and still drawn.
        if (!e) return true;
        e->mReflector = reflector;

        const CHierarchyNode* node = reflector->GetNode();
        const TAffinef global = node ? node->GetGlobal() : IdentityAffine();
        const V3 p = numeric::Add(global.mPos, reflector->GetCenter());
        // The normal turns with the frame (its rotation, not renormalised);
        // the centre offset is in world axes.
        const GMat3x3<float> rot = QuatToMatrix(node ? node->GetGlobalRot() : kIdentityQuat);
        const V3 n = MulVec(rot, reflector->GetNormal());
        V3 t{}, b{};
        // An axis without length stays zero and the corners collapse onto a line or a point;
        // mHasRect then tells Footprint to take the whole view.
        e->mHasRect = Unit(MulVec(rot, reflector->GetTangent()), t) && Unit(MulVec(rot, reflector->GetBitangent()), b);
        const float hw = std::fabs(reflector->GetWidth()) * 0.5f, hh = std::fabs(reflector->GetHeight()) * 0.5f;
        // Bit 0 of k picks the side along t and bit 1 the side along b: on a mirror 4 wide and 2
        // high, k = 1 is u = 2, v = -1.
        for (unsigned k = 0; k < 4; ++k) {
            const float u = (k & 1) ? hw : -hw, v = (k & 2) ? hh : -hh;
            e->mCorners[k] = V3{p.x + t.x * u + b.x * v, p.y + t.y * u + b.y * v, p.z + t.z * u + b.z * v};
        }
        // Dot(n, q) equals d for each point q of the mirror's plane, so n and d together describe
        // it.
        const float d = numeric::Dot(n, p);
        M4 r{};
        math::SetToReflection(GVec4<float>(n.x, n.y, n.z, d), eCoordSystem_RightHanded, r);

        V3 eye{0, 0, 0};
        camera->GetEye(eye);
        // Mirrors the eye as a point with w = 1: for a floor at y = 0, an eye at height 3 lands at
        // height -3.
        const float ex = r(0, 0) * eye.x + r(0, 1) * eye.y + r(0, 2) * eye.z + r(0, 3);
        const float ey = r(1, 0) * eye.x + r(1, 1) * eye.y + r(1, 2) * eye.z + r(1, 3);
        const float ez = r(2, 0) * eye.x + r(2, 1) * eye.y + r(2, 2) * eye.z + r(2, 3);
        const float ew = r(3, 0) * eye.x + r(3, 1) * eye.y + r(3, 2) * eye.z + r(3, 3);
        e->mEye = ew != 0.0f ? V3{ex / ew, ey / ew, ez / ew} : V3{ex, ey, ez};

        M4 view{};
        camera->GetView(view);
        // The reflection acts on a world point first and the camera's view second. A point in the
        // mirror's plane does not move under r, so it lands where the camera's own view puts it.
        const M4 reflectedView = phasemat::Mul(view, r);
        // A copy, because the clip plane through p is to be worked into it; mViewProj and mTexProj
        // are both built from the result.
        M4 proj = camera->GetProj();
        (void)math::AddClipPlane(p, n, reflectedView, proj);
        e->mViewProj = phasemat::Mul(proj, reflectedView);
        M4 bias{};
        // Takes x and y from -w..w to 0..w, so after the divide -1 reads texture coordinate 0 and
        // 1 reads 1. The third row stays zero, as a flat texture needs no depth.
        bias(0, 0) = bias(0, 3) = bias(1, 1) = bias(1, 3) = 0.5f;
        bias(3, 3) = 1.0f;
        e->mTexProj = phasemat::Mul(bias, e->mViewProj);
        AddObjs(reflector, e->mItems);
    }
    return true;
}

CReflectorsPhase::CBinder::~CBinder()
{
    // The cached entries point into mShaderBinders, so _Clear has to drop them before the records
    // go.
    ClearTargets();
    _Clear();
    mShaderBinders.clear();
}

void CReflectorsPhase::CBinder::Update(const CCollector::CReflector& reflector, const gal::CTextureBase* texture)
{
    // The texture goes in before _Update because _GetBinder takes the last target as the current
    // one. mTargets then holds it until ClearTargets gives it back.
    if (!mTargets.push_back(dtl::CRefPtrConst<gal::CTextureBase>(texture))) return;
    mList.erase(mList.begin(), mList.end());
    if (!mList.reserve(reflector.mItems.size())) return;
    for (const CScnFrame* f : reflector.mItems) (void)mList.push_back(f);
    (void)_Update(mList, &reflector);
}

const gfx::CShaderBinder* CReflectorsPhase::CBinder::_GetBinder(const gal::CShaderInstance& instance, const void* user)
{
    const gal::CShader* shader = instance.GetShader();
    if (!shader || !user || mTargets.empty()) return nullptr;
    const std::uint32_t id = shader->GetID();
    // The shader id is the index, so id 5 makes the table six records long. Room for at least 8 is
    // reserved, which spares the low ids repeated growth.
    if (id >= mShaderBinders.size()) {
        // Growing may move every record, and the cached entries point into
        // them: forget them all.
        if (!mShaderBinders.reserve(id + 1 < 8 ? 8 : id + 1) || !mShaderBinders.resize(id + 1)) return nullptr;
        _Clear();
    }
    CShaderBinder& b = mShaderBinders[id];
    const auto& e = *static_cast<const CCollector::CReflector*>(user);
    b.mProjSlot = instance.Find(CPropDef(TPropName("ReflectionProj"), PropTypeOf<GMat4x4<float>>()));
    b.mTextureSlot =
        instance.Find(CPropDef(TPropName("Reflection"), PropTypeOf<dtl::CRefPtrConst<gal::CTextureBase>>()));
    // The record keeps its own matrix and texture because Add is given their addresses, which must
    // stay good after this call.
    b.mTexProj = e.mTexProj;
    b.mTexture = mTargets[mTargets.size() - 1];
    // Starts the list over; otherwise a second use of the record would add the same two slots
    // again.
    b.mCount = 0;
    (void)b.Add(b.mTextureSlot, &b.mTexture);
    (void)b.Add(b.mProjSlot, &b.mTexProj);
    return &b;
}

void CReflectorsPhase::CBinder::ClearTargets()
{
    // Each target goes back to the manager of its own API while mTargets still holds a reference;
    // the references drop only afterwards.
    for (const auto& texture : mTargets) {
        gal::CRenderAPI* api = texture ? texture->GetRenderAPI() : nullptr;
        gal::CRenderManager* manager = api ? api->GetRenderManager() : nullptr;
        if (manager) manager->ReleaseTarget(texture.get());
    }
    mTargets.clear();
}

// The fraction is cut off: 1081 at scale 0.5 gives 540. Zero or less gives 0, which makes Process
// skip the mirror, and large results stop at 65536.
std::uint32_t CReflectorsPhase::TextureSide(std::uint32_t size, float scale)
{
    const double s = static_cast<double>(size) * static_cast<double>(scale);
    return s <= 0.0 ? 0u : (s >= 65536.0 ? 65536u : static_cast<std::uint32_t>(s));
}

CReflectorsPhase::CReflectorsPhase() { rstat::Init<bool>(rstat::kHints, "ReflectionFootprint", true); }

// Finds the screen rectangle in which the mirror can read its texture and builds in cull a
// projection that stretches it over the full clip range. Whatever cannot be bounded returns
// eFootprintFull with cull equal to the whole view, so a doubt costs drawing time and not a
// missing object.
CReflectorsPhase::EFootprint CReflectorsPhase::Footprint(const CCollector::CReflector& reflector, std::uint32_t width,
                                                         std::uint32_t height, std::uint32_t screenWidth,
                                                         std::uint32_t screenHeight, GMat4x4<float>& cull)
{
    const M4& m = reflector.mViewProj;
    cull = m;
    if (!reflector.mHasRect || width == 0 || height == 0 || screenWidth == 0 || screenHeight == 0)
        return eFootprintFull;
    // Starts inside out, so the first point AddToRect accepts replaces all four bounds.
    float rect[4] = {INFINITY, -INFINITY, INFINITY, -INFINITY};
    for (const V3& corner : reflector.mCorners)
        if (!AddToRect(m, corner, rect)) return eFootprintFull;
    // The mirror's objects read the texture where the reflected camera sees
    // their points: the corners of their boxes bound those places.
    for (const CScnFrame* item : reflector.mItems) {
        const CSpatialNode* node = item->GetSpatialNode();
        if (!node) return eFootprintFull;
        const phy::col::Range<float>* r = node->mVol.mRanges;
        // An empty range has its min above its max. Written this way the test also catches NaN
        // bounds.
        if (!(r[0].mMin <= r[0].mMax && r[1].mMin <= r[1].mMax && r[2].mMin <= r[2].mMax)) return eFootprintFull;
        // The bits of k choose min or max for each axis: k = 5 is x max, y min, z max.
        for (unsigned k = 0; k < 8; ++k) {
            const V3 q{(k & 1) ? r[0].mMax : r[0].mMin, (k & 2) ? r[1].mMax : r[1].mMin,
                       (k & 4) ? r[2].mMax : r[2].mMin};
            if (!AddToRect(m, q, rect)) return eFootprintFull;
        }
    }
    // A place off the screen reads the texture's clamped edge: cut to the
    // screen first, so that the edge texels are drawn.
    for (float& v : rect) v = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
    // A texel is 2 / side wide on screen and a screen pixel 2 / its side.
    const float gx = 4.0f / static_cast<float>(width) + 2.0f / static_cast<float>(screenWidth);
    // The margin is two texels plus one screen pixel on each side: 512 texels and 1024 pixels give
    // 4 / 512 + 2 / 1024, about 0.0098.
    const float gy = 4.0f / static_cast<float>(height) + 2.0f / static_cast<float>(screenHeight);
    // The margin also keeps x1 - x0 above zero when the rectangle has collapsed onto a screen
    // edge: 1..1 with a margin of 0.01 becomes 0.99..1.
    const float x0 = rect[0] - gx > -1.0f ? rect[0] - gx : -1.0f, x1 = rect[1] + gx < 1.0f ? rect[1] + gx : 1.0f;
    const float y0 = rect[2] - gy > -1.0f ? rect[2] - gy : -1.0f, y1 = rect[3] + gy < 1.0f ? rect[3] + gy : 1.0f;
    if (x0 <= -1.0f && x1 >= 1.0f && y0 <= -1.0f && y1 >= 1.0f) return eFootprintFull;
    // x' = (2 x - (x0 + x1) w) / (x1 - x0): -w <= x' <= w exactly where
    // x0 <= x / w <= x1; the same for y. Near and far planes stay.
    const float ax = 2.0f / (x1 - x0), bx = -(x1 + x0) / (x1 - x0);
    // With y0 = -0.5 and y1 = 0 this gives ay = 4 and by = 1: y = -0.5 w becomes -w, and y = 0
    // becomes w.
    const float ay = 2.0f / (y1 - y0), by = -(y1 + y0) / (y1 - y0);
    for (unsigned j = 0; j < 4; ++j) {
        cull(0, j) = ax * m(0, j) + bx * m(3, j);
        cull(1, j) = ay * m(1, j) + by * m(3, j);
    }
    return eFootprintPart;
}

bool CReflectorsPhase::CutToFootprint(const dtl::vector<const CScnFrame*>& frames, const GMat4x4<float>& cull,
                                      dtl::vector<const CScnFrame*>& out)
{
    // The side planes -w <= x', y' <= w as p . (x, y, z, 1) >= 0.
    float planes[4][4];
    // Row 3 yields w and rows 0 and 1 yield x' and y', so plane 0 reads w + x' >= 0 and plane 1
    // reads w - x' >= 0.
    for (unsigned j = 0; j < 4; ++j) {
        planes[0][j] = cull(3, j) + cull(0, j);
        planes[1][j] = cull(3, j) - cull(0, j);
        planes[2][j] = cull(3, j) + cull(1, j);
        planes[3][j] = cull(3, j) - cull(1, j);
    }
    // A failed reserve adds nothing to out and sends Process back to the full list.
    if (!out.reserve(out.size() + frames.size())) return false;
    for (const CScnFrame* frame : frames) {
        const CSpatialNode* node = frame ? frame->GetSpatialNode() : nullptr;
        // Only a cullable object with a node can be dropped; all other entries pass through.
        if (node && frame->GetType() == eFrameType_Object && (frame->GetFlags() & kFrameCullable)) {
            const phy::col::Range<float>* r = node->mVol.mRanges;
            bool outside = false;
            // If even the farthest corner is outside one plane, the whole box is. For x - 2 >= 0,
            // a box with x from 0 to 1 gives -1 and is dropped, while one reaching 3 gives 1 and
            // stays.
            for (const float* p : planes) {
                // The box's corner farthest along the plane's normal.
                const float x = p[0] < 0 ? r[0].mMin : r[0].mMax;
                const float y = p[1] < 0 ? r[1].mMin : r[1].mMax;
                const float z = p[2] < 0 ? r[2].mMin : r[2].mMax;
                if (p[0] * x + p[1] * y + p[2] * z + p[3] < 0) {
                    outside = true;
                    break;
                }
            }
            if (outside) continue;
        }
        (void)out.push_back(frame);
    }
    return true;
}

// Does not remember the old state of the flag; that suffices because AddObjs lists only frames
// that were visible.
void CReflectorsPhase::SetVisible(const dtl::vector<const CScnFrame*>& items, bool visible)
{
    for (const CScnFrame* f : items) {
        auto* frame = const_cast<CScnFrame*>(f);
        frame->SetFlags(visible ? (frame->GetFlags() | kFrameVisible) : (frame->GetFlags() & ~kFrameVisible));
    }
}

void CReflectorsPhase::Draw(const GVec3<float>& eye, const GMat3x4<float>& world2cam, const GMat4x4<float>& proj,
                            const dtl::vector<const CScnFrame*>& frames, const CSimpleRenderPhase::TPassEntry* passes,
                            std::uint32_t count, const gal::CTextureBase* colour, const gal::TColor& clear,
                            std::uint8_t view)
{
    mRenderPhase.Execute(eye, world2cam, proj,
                         dtl::TStrideConstIterator<const CScnFrame*>(frames.data(), frames.size()),
                         CSimpleRenderPhase::TPassList(passes, count), mTarget, colour, nullptr, clear,
                         GVec4<float>{0.f, 0.f, -1.f, -1.f}, view);
}

bool CReflectorsPhase::Process(const TRenderData& data)
{
    // Clear walks mResult, so the early returns must not leave records of an earlier frame in it.
    if (!mTarget) {
        mResult.Clear();
        return false;
    }
    const auto& reflection = data.Params.Reflection;
    if (!reflection.Enabled) {
        mResult.Clear();
        return true;
    }
    (void)mCollector.Execute(data.Camera, data.Reflectors, mResult);
    if (mResult.mCount == 0 || !data.Camera) return true;

    GMat3x4<float> world2cam{};
    data.Camera->GetWorld2Cam(world2cam);
    const GMat4x4<float> proj = data.Camera->GetProj();
    V3 eye{0, 0, 0};
    data.Camera->GetEye(eye);
    // mViewProj already contains the mirrored view, so the reflected draws pass an identity in
    // place of the camera matrix.
    const GMat3x4<float> identity = gla::Identity3x4();
    const auto blendSorter = static_cast<ESorter>(data.Params.BlendSorter);
    gal::CStateManagerBase* states = mTarget->GetStateManager();
    const gal::TColor none(0, 0, 0, 0);

    for (CCollector::CReflector* e = mResult.Begin(); e != mResult.End(); ++e) {
        if (!reflection.Render2Texure) {
            const CSimpleRenderPhase::TPassEntry own[3] = {{data.Params.Passes.Opaque, eSorter_None},
                                                           {data.Params.Passes.Test, eSorter_None},
                                                           {data.Params.Passes.Blend, blendSorter}};
            // The mirror's own objects are drawn first, from the real eye and while still visible;
            // the reflection follows into the same target.
            Draw(eye, world2cam, proj, e->mItems, own, 3, nullptr, none, kViewScene);
            // Hidden so that the mirror does not stand in its own reflection. In this mode they
            // stay hidden for the mirrors after it too, until Clear shows them.
            SetVisible(e->mItems, false);
            // Mirroring reverses the winding of every triangle.
            if (states) states->SetWindingOrder(0);
            mCullPhase.Execute(data.SpatialMgr, e->mViewProj);
            mOcclusionPhase.Execute(e->mEye, mCullPhase.GetFrames());
            const CSimpleRenderPhase::TPassEntry reflected[2] = {{reflection.TestPass, eSorter_None},
                                                                 {reflection.BlendPass, blendSorter}};
            Draw(e->mEye, identity, e->mViewProj, mOcclusionPhase.GetObjects(), reflected, 2, nullptr, none,
                 kViewMirror);
            if (states) states->SetWindingOrder(1);
            continue;
        }
        int x = 0, y = 0;
        unsigned w = 0, h = 0;
        float lo = 0, hi = 1;
        mTarget->GetViewport(x, y, w, h, lo, hi);
        gal::CRenderManager* manager = mTarget->GetRenderManager();
        // The texture follows the viewport: 1280 x 720 at scale 0.5 gives 640 x 360.
        const unsigned tw = TextureSide(w, reflection.Scale), th = TextureSide(h, reflection.Scale);
        dtl::CRefPtrConst<gal::CTextureBase> texture(
            manager && tw > 0 && th > 0 ? manager->GetTarget(tw, th, vyn::HashString<vyn::CHStrMgrNS>("R8G8B8A8"),
                                                             gal::Linear, gal::Linear, gal::Clamp, gal::Clamp)
                                        : nullptr);
        // Leaves before anything is hidden or the winding changed, so there is nothing to restore.
        if (!texture) continue;
        SetVisible(e->mItems, false);
        mCullPhase.Execute(data.SpatialMgr, e->mViewProj);
        // Only the part of the texture the mirror reads is drawn as the
        // whole view would draw it; the rest may lack what is seen only there.
        // The occluders come from the whole view, so that each object left
        // is hidden or drawn as it would be there.
        GMat4x4<float> cull{};
        (void)mFootprintFrames.resize(0);
        // Footprint has to run first, as it fills the matrix that CutToFootprint reads. If either
        // gives up, the full culled list is used.
        if (mFootprintHint.Get(true) && Footprint(*e, tw, th, w, h, cull) == eFootprintPart &&
            CutToFootprint(mCullPhase.GetFrames(), cull, mFootprintFrames)) {
            mOcclusionPhase.Execute(e->mEye, mFootprintFrames);
        } else {
            mOcclusionPhase.Execute(e->mEye, mCullPhase.GetFrames());
        }
        if (states) states->SetWindingOrder(0);
        const CSimpleRenderPhase::TPassEntry passes[3] = {{reflection.OpaquePass, eSorter_None},
                                                          {reflection.TestPass, eSorter_None},
                                                          {reflection.BlendPass, blendSorter}};
        // Draws with mViewProj and not with cull: the texture must keep the layout that mTexProj
        // looks up, and the footprint only shortens the list of objects.
        Draw(e->mEye, identity, e->mViewProj, mOcclusionPhase.GetObjects(), passes, 3, texture.get(),
             reflection.ClearColor, kViewMirror);
        if (states) states->SetWindingOrder(1);
        mBinder.Update(*e, texture.get());
        // Shown again at once, so that they can be drawn with their texture and can appear in the
        // mirrors after this one.
        SetVisible(e->mItems, true);
    }
    return true;
}

void CReflectorsPhase::Clear()
{
    // Without targets the objects may still be hidden from the direct mode; with targets Process
    // has already shown them. The count must be read before ClearTargets empties it.
    if (mBinder.GetTargetCount() == 0)
        for (CCollector::CReflector* e = mResult.Begin(); e != mResult.End(); ++e) SetVisible(e->mItems, true);
    mBinder.ClearTargets();
    // The next frame collects afresh; nothing of this one is touched again.
    mResult.Clear();
}

} // namespace qor::gfx
