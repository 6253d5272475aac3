#pragma once
// The frustum cull of the default render service: the frames of a scene's
// spatial index that may lie in a camera's frustum, filtered by kind and
// flags (objects visible and enabled, tested by their own volume when
// "Cullable"; lights, occluders and reflectors visible). The list keeps its
// storage between frames. Main thread only.

#include "dtl/vector.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "numeric/matrix.h"

namespace qor::gfx {

class CScnFrame;

class CCullPhase {
public:
    // The filter the query gets, one entry per frame type code.
    static const CSpatialMgr::TQueryInfo kQuery[eFrameType_Count];

    // Room for 128 frames.
    CCullPhase();

    // Empties the list, then appends the frames the index finds in the
    // frustum of worldToView (a world-to-clip matrix). A null index leaves
    // the list empty rather than the last frame's.
    void Execute(const CSpatialMgr* spatial, const GMat4x4<float>& worldToView);

    const dtl::vector<const CScnFrame*>& GetFrames() const { return mFrames; }

private:
    dtl::vector<const ISpatialFrame*> mFound;
    dtl::vector<const CScnFrame*> mFrames;
};

} // namespace qor::gfx
