#pragma once
// A post-process filter: takes up to a few input textures, draws one
// full-target pass (or a few) with a shader of its own into the render
// target's current colour target, and reports the size and format of what
// it produces.
//
// Rules every filter keeps: inputs are counted texture references; the
// output size comes from input 0; Process draws nothing and answers false
// when an input it needs is missing. Filters come from the runtime allocator
// (NewFilter) and are destroyed by their owner with DestroyFilter.
//
// Render thread only.

#include <new>

#include "dtl/refcount.h"
#include "gal/base/TextureBase.h"
#include "vyn/mem/memory.h"
#include "vyn/strings/HashString.h"

namespace qor::res {
class CResLock;
}

namespace qor::gfx {

class IGraphicsRoot;
struct TRenderData;

class IFilter {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;
    using TTextureRef = dtl::CRefPtrConst<gal::CTextureBase>;

    // Filters come from this allocator category.
    static constexpr int kAllocCategory = 2;

    virtual ~IFilter() = default;

    // (Re)initialises the filter from its parameter node (null or empty:
    // defaults). False, the filter empty, for a null `api` or when what the
    // filter needs (its shader, a well-formed description) cannot be had.
    [[nodiscard]] virtual bool Init(IGraphicsRoot* api, const res::CResLock* params) = 0;
    // Releases what Init built.
    virtual void End() = 0;
    // Draws the filter's pass(es) into the current colour target with the
    // post-process pass of the frame's render parameters. False, nothing
    // drawn, when a needed input is missing.
    [[nodiscard]] virtual bool Process(const TRenderData& data) = 0;
    // Sets input `index`; false, nothing stored, for an index the filter
    // does not have.
    [[nodiscard]] virtual bool SetInput(unsigned index, TTextureRef texture) = 0;
    // Size and texture format of the output; false, the outputs untouched,
    // when input 0 is not set.
    virtual bool GetOutputParams(unsigned& width, unsigned& height, HStr& format) const = 0;
};

// A filter of type T built in a block of the runtime allocator; null when
// the block cannot be had.
template <class T, class... Args> [[nodiscard]] T* NewFilter(Args&&... args)
{
    void* block = vyn::mem::Alloc(static_cast<unsigned int>(sizeof(T)), IFilter::kAllocCategory);
    return block ? ::new (block) T(static_cast<Args&&>(args)...) : nullptr;
}

// Destroys a filter made by NewFilter; null is ignored.
inline void DestroyFilter(IFilter* filter) { vyn::mem::Delete(filter); }

} // namespace qor::gfx
