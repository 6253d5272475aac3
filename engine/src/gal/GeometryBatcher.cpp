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
    mQueue.clear();
}

} // namespace qor::gal
