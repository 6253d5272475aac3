// Geometry: the part the render manager needs (pool storage, buffer and
// range). Subsets, bounds, locks and loading come with the geometry back end.
#include "gal/Geometry.h"

#include "gal/RenderManager.h"

namespace qor::gal {

CGeometry::CGeometry(const HStr& name, CRenderAPI* api) : CResource(name, api, eResourceGeometry) {}

CGeometry::~CGeometry() = default;

void CGeometry::DeleteMe() { CRenderManager::ReleaseRecord(this); }

void CGeometry::End()
{
    mBuffer.reset();
    mRange = kNoRange;
    CResource::End();
}

} // namespace qor::gal
