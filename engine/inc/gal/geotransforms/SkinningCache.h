#pragma once
// CPU vertex skinning for programs that take no skin palette. A draw whose
// program has no palette uniform binds the cache with the skin matrices: the
// cache skins the streams the bound program needs into a private buffer and
// binds that buffer in the state manager over the geometry's own streams, so
// the shared geometry stays untouched.
//
// The cache lives in a shader instance's typed parameter buffer. Copies are
// empty: skinned results are never shared between caches.
//
// Main thread only.

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/stride_iterator.h"

namespace qor::gal {

class CGeometryBuffer;
class CRenderTargetBase;

class CSkinningCache {
public:
    class CSkinData {
    public:
        CSkinData();
        ~CSkinData();
        CSkinData(const CSkinData&) = delete;
        CSkinData& operator=(const CSkinData&) = delete;

        // Skins the streams that the program bound in the target's state
        // manager needs and binds the result over the geometry's streams.
        // False, nothing bound, when the bound data cannot be locked or there
        // are no positions to skin.
        bool Bind(dtl::TBaseStrideIterator skin, CRenderTargetBase* target);
        // Unbinds the skin buffer; true.
        bool Unbind(CRenderTargetBase* target);

        std::uint32_t mSkinnedStreams = 0;
        dtl::CRefPtr<CGeometryBuffer> mSkinBuffer;
    };

    CSkinningCache() = default;
    CSkinningCache(const CSkinningCache&) {}
    CSkinningCache& operator=(const CSkinningCache& other);
    ~CSkinningCache();

    // Allocates the skin data on first use, then binds it.
    bool Bind(dtl::TBaseStrideIterator skin, CRenderTargetBase* target) const;
    // Unbinds the skin buffer when there is skin data; true.
    bool Unbind(CRenderTargetBase* target) const;

    const CSkinData* GetData() const { return mData; }

private:
    void _Release();

    mutable CSkinData* mData = nullptr;
};

// Skins `count` positions: bone numbers, weights and positions are read
// `stride` bytes apart, results written 12 bytes apart to `out`. A vertex
// whose duplicate entry names an earlier vertex copies that vertex's result.
// `duplicates` may be null.
void SkinVertexPositions(const unsigned char* bones, const float* weights, unsigned int count, float* out,
                         const float* positions, const float* skin, const unsigned short* duplicates,
                         unsigned int stride);

} // namespace qor::gal
