#pragma once
// The sorted render phase: draws the visible objects of a frame pass by
// pass. For each entry of the pass list (a pass and its ordering) it
// collects the visible objects whose pass mask holds that pass, opens a pass
// block and commits them, each with an ordering key from the pass's sorter:
// none, by depth (TTranspBatcher) or by layer (TLayerSorter). The device
// draws a block's draws in ascending key order.
//
// Keys: the top four bits are always the frame's layer bits (bits 28 to 31
// of its flags) or their complement, never a distance: a depth that does
// not fit the low 28 bits is clamped to them. Tunable "BlendSortScale"
// (group "RenderService_Hints", 1.0, written by every construction) is the
// share of an object's radius added to its distance.
//
// Buckets keep their storage between frames. Main thread only.

#include <cstdint>

#include "dtl/pair.h"
#include "dtl/stride_iterator.h"
#include "dtl/vector.h"
#include "gal/base/Color.h"
#include "gal/base/galGlobal.h"
#include "gal/base/galPass.h"
#include "gfx/api/ViewKinds.h"
#include "gfx/api/TRenderData.h"
#include "gfx/renderservices/phases/RenderStats.h"
#include "numeric/matrix.h"
#include "numeric/vector.h"

namespace qor::gal {
class CRenderTargetBase;
class CTextureBase;
} // namespace qor::gal

namespace qor::gfx {

class CScnObj;

// Key by layer: ascending keys draw the highest layer first.
struct TLayerSorter {
    unsigned BuildID(const CScnObj* obj) const;
};

// Key by depth: lower layers first and, within a layer, the farthest
// object (its spatial sphere's centre distance plus scale times radius)
// first.
struct TTranspBatcher {
    static constexpr std::uint32_t kMaxDepth = 0x0FFFFFFFu;

    GVec3<float> mEye{0.f, 0.f, 0.f};
    float mScale = 1.f;

    unsigned BuildID(const CScnObj* obj) const;
    // The key of a layer (flags' top four bits) and a distance in world units.
    static unsigned Key(unsigned flags, float distance);
};

class CSimpleRenderPhase {
public:
    using TPassEntry = dtl::pair<galPass, ESorter>;
    using TPassList = dtl::TStrideConstIterator<TPassEntry>;

    // Writes "BlendSortScale" 1.0.
    CSimpleRenderPhase();

    // Draws objects (a range of frame or object pointers; frames that are no
    // objects and invisible ones are left out) pass by pass into target.
    // With a colour or a depth texture the phase draws into them inside a
    // viewport level of its own, setting the viewport when viewport's width
    // and height are positive, and clears them first; without, it draws into
    // the target as it is. A null target does nothing. `view` is the kind
    // of view drawn (kViewScene, or kViewMirror for a reflection): objects
    // draw the visuals meant for it.
    void Execute(const GVec3<float>& eye, const GMat3x4<float>& worldToCamera, const GMat4x4<float>& projection,
                 const dtl::TBaseStrideIterator& objects, const TPassList& passes, gal::CRenderTargetBase* target,
                 const gal::CTextureBase* colourTexture, const gal::CTextureBase* depthTexture,
                 const gal::TColor& clearColour, const GVec4<float>& viewport, std::uint8_t view = kViewScene);

    // Fills one bucket per pass entry.
    void _split(const TPassList& passes, const dtl::TBaseStrideIterator& objects);
    void _draw(const GVec3<float>& eye, const GMat3x4<float>& worldToCamera, const GMat4x4<float>& projection,
               const TPassList& passes, gal::CRenderTargetBase* target, std::uint8_t view = kViewScene);

    const dtl::svector<dtl::svector<const CScnObj*>>& GetBuckets() const { return mBuckets; }

    // Sorts objects by CScnObj::GetSerial into the order a heap sort of the
    // objects by serial gives, by counting passes over keys of serial and
    // place instead of comparisons that read the objects. Uses keys (room
    // for 2n) and scratch (room for n).
    static void SortMadeFirst(const CScnObj** objects, std::uint32_t n, dtl::svector<std::uint64_t>& keys,
                              dtl::svector<const CScnObj*>& scratch);

private:
    dtl::svector<dtl::svector<const CScnObj*>> mBuckets;
    dtl::svector<std::uint64_t> mSortKeys;
    dtl::svector<const CScnObj*> mSortScratch;
    galGlobal mEye;
    rstat::TStat<float> mBlendSortScale{rstat::kHints, "BlendSortScale"};
    rstat::TStat<int> mSortedPolys{rstat::kCounters, "SortedPolyCount"};
    rstat::TStat<int> mUnsortedPolys{rstat::kCounters, "UnsortedPolyCount"};
};

} // namespace qor::gfx
