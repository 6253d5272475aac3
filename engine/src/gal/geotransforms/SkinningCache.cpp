#include "gal/geotransforms/SkinningCache.h"

#include "gal/GeometryBuffer.h"
#include "vyn/mem/memory.h"

namespace qor::gal {

// SEAM: CPU skinning itself comes with the skinning routines; until then a
// bind skins nothing and the geometry's own streams stay bound.
CSkinningCache::CSkinData::CSkinData() = default;
CSkinningCache::CSkinData::~CSkinData() = default;

bool CSkinningCache::CSkinData::Bind(dtl::TBaseStrideIterator, CRenderTargetBase*)
{
    mSkinnedStreams = 0;
    return false;
}

bool CSkinningCache::CSkinData::Unbind(CRenderTargetBase*) { return true; }

CSkinningCache& CSkinningCache::operator=(const CSkinningCache& other)
{
    if (this != &other) _Release();
    return *this;
}

CSkinningCache::~CSkinningCache() { _Release(); }

void CSkinningCache::_Release()
{
    if (mData) {
        vyn::mem::Delete(mData);
        mData = nullptr;
    }
}

bool CSkinningCache::Bind(dtl::TBaseStrideIterator skin, CRenderTargetBase* target) const
{
    if (!mData) {
        mData = vyn::mem::New<CSkinData>();
        if (!mData) return false;
    }
    return mData->Bind(skin, target);
}

bool CSkinningCache::Unbind(CRenderTargetBase* target) const { return mData ? mData->Unbind(target) : true; }

void SkinVertexPositions(const unsigned char*, const float*, unsigned int, float*, const float*, const float*,
                         const unsigned short*, unsigned int)
{
}

} // namespace qor::gal
