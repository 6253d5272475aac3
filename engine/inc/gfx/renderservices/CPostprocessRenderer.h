#pragma once
// The post-process renderer: lets an inner renderer draw into a pooled
// texture of the viewport's size, then runs the post-process graph of
// "PostProcess/common/Bloom.ppf" on it, which draws the final picture into
// the target. The graph is built on the first frame the main display can
// run OpenGL ES 2.0. When it cannot be built (the file is missing or
// refused) the inner renderer draws straight into the target, without
// post-processing, and the file is not looked for again.
//
// Main thread only.

#include "dtl/refcount.h"
#include "gfx/api/CRenderer.h"
#include "gfx/postprocess/CPostProcessGraph.h"

namespace qor::gfx {

class CPostprocessRenderer : public CRenderer {
public:
    // Registers the filter types (an owner of the filter factory).
    CPostprocessRenderer(IGraphicsRoot* api, const dtl::CRefPtr<CRenderer>& inner);
    ~CPostprocessRenderer() override;

    // False without an inner renderer; otherwise what the inner renderer
    // answers.
    bool Render(const TRenderData& data) override;

    const CPostProcessGraph& GetGraph() const { return mGraph; }

private:
    dtl::CRefPtr<CRenderer> mInner;
    CPostProcessGraph mGraph;
};

} // namespace qor::gfx
