#pragma once
// Seam: the renderer a render preset draws a scene view with. The render
// pipeline brings the default, scaled and post-process renderers; until
// then presets hold no renderer and nothing is drawn through them.

#include "dtl/refcount.h"

namespace qor::gfx {

class CRenderer : public dtl::CRefCount {
public:
    ~CRenderer() override = default;
};

} // namespace qor::gfx
