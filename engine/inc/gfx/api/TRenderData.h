#pragma once
// What one 3D frame renders: the visible objects, lights and reflectors (as
// ranges over the render service's lists, valid until its next Render), the
// render camera, the scene's spatial index and a copy of the current
// preset's parameters. Built on the render service's stack, passed by
// reference to the renderer and the phases.

#include <cstdint>

#include "dtl/stride_iterator.h"
#include "dtl/vector.h"
#include "gfx/api/TRenderParams.h"

namespace qor {

// How the objects of one pass are ordered: none, by depth, by layer. Any
// other value makes the sorted phase skip the pass.
enum ESorter : std::uint32_t { eSorter_None = 0, eSorter_ByZ = 1, eSorter_ByLayer = 2 };

} // namespace qor

namespace qor::gfx {

class CScnCam;
class CScnFrame;
class CScnObj;
class CSpatialMgr;

struct TRenderData {
    dtl::TBaseStrideIterator Objects;    // const CScnFrame*
    dtl::TBaseStrideIterator Lights;     // const CScnFrame*, type light
    dtl::TBaseStrideIterator Reflectors; // const CScnFrame*, type reflector
    CScnCam* Camera = nullptr;
    const CSpatialMgr* SpatialMgr = nullptr;
    TRenderParams Params;
};

// A range over a list of frame pointers, without copying it.
inline dtl::TBaseStrideIterator FrameRange(const dtl::svector<const CScnFrame*>& frames)
{
    return dtl::TStrideConstIterator<const CScnFrame*>(frames.data(), frames.size());
}

// Entry i of a range of frame pointers; the caller has checked the type.
inline const CScnFrame* FrameAt(const dtl::TBaseStrideIterator& range, std::uint32_t i)
{
    return dtl::TStrideConstIterator<const CScnFrame*>(range)[i];
}

} // namespace qor::gfx
