#pragma once
// SEAM: the geometry batcher. The render target owns one, queues the draws of
// a pass block in it (Add) and has it draw them when the block ends (Commit).
// This is the least of it that the render target needs: it keeps the queue
// and empties it on Commit, but draws nothing yet. The sorting by state and
// transforms and the merged index runs come with the batcher itself.

#include <cstdint>

#include "dtl/vector.h"
#include "gal/base/RenderPrimitive.h"

namespace qor::gal {

class CRenderTargetBase;

// Identity of the shader state of a queued draw: draws with equal ids can
// share one bind.
struct TBatchID {
    std::uint32_t mWord[2] = {0, 0};
    friend bool operator==(const TBatchID& a, const TBatchID& b)
    {
        return a.mWord[0] == b.mWord[0] && a.mWord[1] == b.mWord[1];
    }
};

class CGeometryBatcher {
public:
    // One queued draw.
    struct TBatchRS {
        std::uint32_t mOrder;
        TBatchID mBatchID;
        CRenderPrimitive mPrimitive;
    };

    explicit CGeometryBatcher(CRenderTargetBase* target);
    ~CGeometryBatcher();
    CGeometryBatcher(const CGeometryBatcher&) = delete;
    CGeometryBatcher& operator=(const CGeometryBatcher&) = delete;

    // Appends a copy of the draw to the queue; the primitive's matrices and
    // parameters must stay alive until Commit.
    void Add(const CRenderPrimitive& primitive, const TBatchID& id, std::uint32_t order);
    // Draws the queue and empties it (seam: only empties it).
    void Commit();

    std::uint32_t GetQueued() const { return mQueue.size(); }
    CRenderTargetBase* GetRenderTarget() const { return mRenderTarget; }

private:
    CRenderTargetBase* mRenderTarget;
    dtl::svector<TBatchRS> mQueue;
};

} // namespace qor::gal
