#pragma once
// The top-level post-process filter of a renderer: built once from a
// ".ppf" file the first time a frame asks for it, and remembered. A file
// that is missing or refused is remembered too (one notice names it), so
// the renderer draws its frames without post-processing and the file system
// is not asked again every frame; Reset forgets either answer.
//
// It is an owner of the filter factory: construction registers the
// built-in filter types (CFilterFactory::RegisterStandard) and destruction
// destroys the filter before giving the registry up (CFilterFactory::Release),
// which empties it only when no other owner is left.
//
// Render thread only.

#include "gfx/postprocess/IFilter.h"
#include "res/resFileId.h"

namespace qor::gfx {

class CPostProcessGraph {
public:
    // The file of the renderers' bloom graph.
    static constexpr const char* kDefaultFile = "PostProcess/common/Bloom.ppf";

    explicit CPostProcessGraph(const resFileId& file);
    ~CPostProcessGraph();
    CPostProcessGraph(const CPostProcessGraph&) = delete;
    CPostProcessGraph& operator=(const CPostProcessGraph&) = delete;

    // The filter, built on the first call; null when it cannot be built (and
    // from then on, without looking at the file again, until Reset).
    IFilter* GetFilter(IGraphicsRoot* api);
    // Destroys the filter and forgets a failed build.
    void Reset();
    bool HasTried() const { return mTried; }

private:
    resFileId mFile;
    IFilter* mFilter = nullptr;
    bool mTried = false;
};

} // namespace qor::gfx
