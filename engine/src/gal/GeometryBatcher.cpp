#include "gal/GeometryBatcher.h"

namespace qor::gal {

CGeometryBatcher::CGeometryBatcher(CRenderTargetBase* target) : mRenderTarget(target) {}

CGeometryBatcher::~CGeometryBatcher() = default;

void CGeometryBatcher::Add(const CRenderPrimitive& primitive, const TBatchID& id, std::uint32_t order)
{
    TBatchRS record{order, id, primitive};
    mQueue.push_back(record);
}

void CGeometryBatcher::Commit()
{
    // SEAM: sorting and drawing by runs of equal state come with the batcher.
    // The queue keeps its memory for the next block.
    if (!mQueue.empty()) mQueue.erase(mQueue.begin(), mQueue.end());
}

} // namespace qor::gal
