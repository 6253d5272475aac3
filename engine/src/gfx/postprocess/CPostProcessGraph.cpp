/*
 * Builds the filter of one description file on first request and keeps it, remembering a failed
 * try so that it is not repeated until Reset.
 */
#include "gfx/postprocess/CPostProcessGraph.h"

#include "gfx/postprocess/CFilterFactory.h"

namespace qor::gfx {

CPostProcessGraph::CPostProcessGraph(const resFileId& file) : mFile(file) { (void)CFilterFactory::RegisterStandard(); }

CPostProcessGraph::~CPostProcessGraph()
{
    // The filter is destroyed before this owner gives up its share of the factory.
    Reset();
    CFilterFactory::Release();
}

IFilter* CPostProcessGraph::GetFilter(IGraphicsRoot* api)
{
    if (!mTried && api) {
        mTried = true;
        mFilter = CFilterFactory::CreateFilter(api, mFile);
    }
    return mFilter;
}

void CPostProcessGraph::Reset()
{
    DestroyFilter(mFilter);
    mFilter = nullptr;
    mTried = false;
}

} // namespace qor::gfx
