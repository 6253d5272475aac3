#include "gfx/renderservices/phases/CSimpleRenderPhase.h"

#include <cmath>

#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/base/ViewportStackBase.h"
#include "gfx/api/CScnObj.h"
#include "gfx/renderservices/phases/RenderStats.h"
#include "gfx/renderservices/phases/SerialSort.h"
#include "gfx/spatial/CSpatialNode.h"

namespace qor::gfx {

namespace {

// The object's sphere: its spatial node's, else its own bounds placed by its
// node (an object drawn outside a scene).
TBoundingSphere<float> SphereOf(const CScnObj* obj)
{
    if (const CSpatialNode* node = obj->GetSpatialNode()) return node->GetSphere();
    TBoundingSphere<float> s = obj->GetBSphere();
    if (const CHierarchyNode* n = obj->GetNode()) {
        const GVec3<float> p = n->GetGlobal().mPos;
        s.mCenter = GVec3<float>{s.mCenter.x + p.x, s.mCenter.y + p.y, s.mCenter.z + p.z};
    }
    return s;
}

// Objects made first commit first: with the batcher keeping the order
// draws came in wherever pass, layer and depth do not decide, the picture
// never depends on addresses or on how the spatial index is split.
struct TMadeFirst {
    bool operator()(const CScnObj* a, const CScnObj* b) const { return a->GetSerial() < b->GetSerial(); }
};

} // namespace

unsigned TLayerSorter::BuildID(const CScnObj* obj) const { return ~(obj->GetFlags() >> kFrameLayerShift); }

unsigned TTranspBatcher::Key(unsigned flags, float distance)
{
    // Negative, NaN and far depths all stay inside the low 28 bits, so a
    // distance never reads as a layer.
    std::uint32_t u = 0;
    const float scaled = distance * 4096.f;
    if (scaled >= static_cast<float>(kMaxDepth))
        u = kMaxDepth;
    else if (scaled > 0.f)
        u = static_cast<std::uint32_t>(scaled);
    return ~((~flags & kFrameLayerMask) | u);
}

unsigned TTranspBatcher::BuildID(const CScnObj* obj) const
{
    const TBoundingSphere<float> s = SphereOf(obj);
    const float dx = s.mCenter.x - mEye.x, dy = s.mCenter.y - mEye.y, dz = s.mCenter.z - mEye.z;
    return Key(obj->GetFlags(), std::sqrt(dx * dx + dy * dy + dz * dz) + mScale * s.mRadius);
}

void CSimpleRenderPhase::SortMadeFirst(const CScnObj** objects, std::uint32_t n, dtl::svector<std::uint64_t>& keys,
                                       dtl::svector<const CScnObj*>& scratch)
{
    // Two objects of one serial (the engine never makes them) take the
    // heap sort's order.
    SortBySerial(objects, n, keys, scratch, [](const CScnObj* o) { return o->GetSerial(); });
}

CSimpleRenderPhase::CSimpleRenderPhase() { rstat::Init<float>(rstat::kHints, "BlendSortScale", 1.0f); }

void CSimpleRenderPhase::Execute(const GVec3<float>& eye, const GMat3x4<float>& worldToCamera,
                                 const GMat4x4<float>& projection, const dtl::TBaseStrideIterator& objects,
                                 const TPassList& passes, gal::CRenderTargetBase* target,
                                 const gal::CTextureBase* colourTexture, const gal::CTextureBase* depthTexture,
                                 const gal::TColor& clearColour, const GVec4<float>& viewport, std::uint8_t view)
{
    if (!target) return;
    bool pushed = false;
    if (colourTexture || depthTexture) {
        pushed = target->PushViewport();
        if (!pushed) return; // no level left: drawing into the caller's would overwrite its image
        target->SetColorTarget(colourTexture);
        target->SetDepthTarget(depthTexture);
        (void)target->Validate();
        if (viewport.z > 0.f && viewport.w > 0.f) {
            int x = 0, y = 0;
            unsigned w = 0, h = 0;
            float minDepth = 0.f, maxDepth = 1.f;
            target->GetViewport(x, y, w, h, minDepth, maxDepth);
            target->SetViewport(static_cast<int>(viewport.x), static_cast<int>(viewport.y),
                                static_cast<unsigned>(viewport.z), static_cast<unsigned>(viewport.w), minDepth,
                                maxDepth);
        }
        target->Clear(clearColour, 1.0f, 0, 7);
    }
    if (mEye.mDef.IsEmpty()) {
        const CPropDef def(TPropName("Eye"), PropTypeOf<GVec3<float>>());
        if (gal::CRenderManager* rm = target->GetRenderManager()) {
            mEye = rm->FindGlobal(def);
            if (!mEye.IsValid()) mEye = rm->AddGlobal(def);
        }
    }
    target->SetGlobalParam(mEye, &eye);
    _split(passes, objects);
    _draw(eye, worldToCamera, projection, passes, target, view);
    if (pushed) (void)target->PopViewport();
}

void CSimpleRenderPhase::_split(const TPassList& passes, const dtl::TBaseStrideIterator& objects)
{
    const std::uint32_t n = passes.size();
    if (mBuckets.size() != n) (void)mBuckets.resize(n);
    for (dtl::svector<const CScnObj*>& bucket : mBuckets) (void)bucket.resize(0);
    if (mBuckets.size() != n) return;

    const bool frames = objects.is<const CScnFrame*>();
    const bool objs = objects.is<const CScnObj*>();
    if (!frames && !objs) return;
    const std::uint32_t count = objects.size();
    auto objectAt = [&](std::uint32_t i) -> const CScnObj* {
        const CScnObj* obj = nullptr;
        if (frames) {
            const CScnFrame* f = dtl::TStrideConstIterator<const CScnFrame*>(objects)[i];
            if (!f || f->GetType() != eFrameType_Object) return nullptr;
            obj = static_cast<const CScnObj*>(f);
        } else {
            obj = dtl::TStrideConstIterator<const CScnObj*>(objects)[i];
        }
        return obj && (obj->GetFlags() & kFrameVisible) ? obj : nullptr;
    };
    // One pass over the objects for each pass: a bucket given room for every
    // object is written in place and cut to what it took (a push per object
    // cost more than the rest of the split); without the room it grows.
    // Objects often come in the order they were made already (a group's
    // children, a list kept by the caller): the split notes whether a
    // bucket took them in that order, which spares the sort, while it has
    // each object at hand.
    for (std::uint32_t p = 0; p < n; ++p) {
        const std::int32_t index = passes[p].first.mIndex;
        if (index < 0 || index >= 32) continue;
        const unsigned bit = 1u << static_cast<unsigned>(index);
        dtl::svector<const CScnObj*>& bucket = mBuckets[p];
        bool madeFirst = true;
        const CScnObj* last = nullptr;
        auto take = [&](const CScnObj* obj) {
            if (last && TMadeFirst()(obj, last)) madeFirst = false;
            last = obj;
        };
        if (bucket.resize(count)) {
            std::uint32_t taken = 0;
            for (std::uint32_t i = 0; i < count; ++i) {
                const CScnObj* obj = objectAt(i);
                if (obj && (obj->GetPasses() & bit)) {
                    take(obj);
                    bucket[taken++] = obj;
                }
            }
            (void)bucket.resize(taken);
        } else {
            (void)bucket.resize(0);
            for (std::uint32_t i = 0; i < count; ++i) {
                const CScnObj* obj = objectAt(i);
                if (obj && (obj->GetPasses() & bit) && bucket.push_back(obj)) take(obj);
            }
        }
        if (!madeFirst) SortMadeFirst(bucket.data(), bucket.size(), mSortKeys, mSortScratch);
    }
}

void CSimpleRenderPhase::_draw(const GVec3<float>& eye, const GMat3x4<float>& worldToCamera,
                               const GMat4x4<float>& projection, const TPassList& passes,
                               gal::CRenderTargetBase* target, std::uint8_t view)
{
    target->SetWorld2Cam(worldToCamera);
    target->SetCam2View(projection);
    const std::uint32_t n = passes.size() < mBuckets.size() ? passes.size() : mBuckets.size();
    for (std::uint32_t p = 0; p < n; ++p) {
        const galPass& pass = passes[p].first;
        const dtl::svector<const CScnObj*>& bucket = mBuckets[p];
        CScnObj::TKeyDelegate key;
        TTranspBatcher batcher;
        const TLayerSorter layers;
        switch (passes[p].second) {
        case eSorter_None: break;
        case eSorter_ByZ:
            batcher.mEye = eye;
            batcher.mScale = mBlendSortScale.Get(1.0f);
            key = CScnObj::TKeyDelegate(&batcher, &TTranspBatcher::BuildID);
            break;
        case eSorter_ByLayer: key = CScnObj::TKeyDelegate(&layers, &TLayerSorter::BuildID); break;
        default: continue;
        }
        if (!target->BeginBlock(pass)) continue;
        (void)CScnObj::Commit(bucket.begin(), bucket.end(), pass, target, key, view);
        target->EndBlock();
        // Marked as updated without adding: the objects' commits counted.
        (passes[p].second == eSorter_None ? mUnsortedPolys : mSortedPolys).Add(0);
    }
}

} // namespace qor::gfx
