#pragma once
// A direct copy of a plain subtree of a loaded resource: the block that the
// editable round trip (EditRes from the lock, then Binarize) would build,
// made straight from the loaded nodes without an editable tree between.
//
// Plain means: the locked node is a dictionary or plain array, and every
// node below it is a dictionary, a plain array, a single number, a text, an
// id or a null, with id keys and no key twice in one dictionary. Anything
// else (references, functions, file ids, typed or binary arrays, dictionaries
// the round trip would change) is left to the round trip, which knows its
// rules; CopyPlainSubtree then answers false and `out` is unchanged.

#include <cstdint>
#include <cstring>

#include "res/CRes.h"
#include "res/CResContext.h"
#include "res/CResData.h"
#include "res/ResImage.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"

namespace qor::res {

class CResLock;

// On true `out` holds the copy (nodes in the binarizer's order, texts in
// node order, the used ids in the order the round trip meets them), byte for
// byte what the round trip gives.
[[nodiscard]] bool CopyPlainSubtree(const CResLock& lock, CRes& out);

// The block of a plain image (nodes and texts, no data area) while it is
// written: texts take their slots and places in the order they are written.
struct TPlainImage {
    void* mBlock = nullptr;
    std::uint32_t* mStrTable = nullptr;
    CResData* mNodes = nullptr;
    char* mStrArea = nullptr;
    std::uint32_t mSlot = 0;
    std::uint32_t mOffset = 0;

    // Takes counts.BlockSize() bytes; false when they are past 32 bits or
    // memory runs out.
    [[nodiscard]] bool Alloc(const TResCounts& counts)
    {
        if (counts.BlockSize() > 0xFFFFFFFFull) return false;
        void* block = vyn::mem::Alloc(static_cast<unsigned int>(counts.BlockSize()), vyn::mem::kDefaultCategory);
        if (!block) return false;
        Place(block, counts);
        return true;
    }
    // Lays the image out in `block` (counts.BlockSize() bytes, aligned for
    // nodes, the caller's).
    void Place(void* block, const TResCounts& counts)
    {
        mBlock = block;
        auto* bytes = static_cast<unsigned char*>(block);
        mStrTable = reinterpret_cast<std::uint32_t*>(bytes);
        mNodes = reinterpret_cast<CResData*>(bytes + counts.TablesSize());
        mStrArea = reinterpret_cast<char*>(bytes + counts.NodesEnd());
    }
    // Node i as the next text, its characters and their zero.
    void Text(std::uint32_t i, const char* text, std::uint32_t length)
    {
        if (length) std::memcpy(mStrArea + mOffset, text, length);
        mStrArea[mOffset + length] = 0;
        mStrTable[mSlot] = mOffset;
        mNodes[i] = CResData(eString, 0, length, mSlot);
        ++mSlot;
        mOffset += length + 1u;
    }
};

// Hands a built image to `out` with a new context of `count` names, name(i)
// giving each in order. `block` (counts.BlockSize() bytes of vyn::mem::Alloc)
// becomes out's on true; on false it is freed and `out` is unchanged.
#ifdef NDEBUG
inline constexpr bool kCheckOwnLayout = false;
#else
inline constexpr bool kCheckOwnLayout = true;
#endif

template <class F>
[[nodiscard]] bool InstallPlainImage(CRes& out, void* block, const TResCounts& counts, std::uint32_t count, F&& name)
{
    CResContext* context = CResContext::Create();
    bool named = context && context->mIDHnd.reserve(count);
    for (std::uint32_t i = 0; named && i < count; ++i) named = context->mIDHnd.push_back(name(i));
    // The image was laid out by its writer from checked nodes and calls:
    // every link names a run of this block, every text slot an offset
    // written with its terminator, every id an entry of the new context.
    // The general image check would only confirm that, at a sixth of a
    // small copy's cost; debug builds still make it, so a layout fault shows.
    if (kCheckOwnLayout && named)
        named = QOR_CHECK(ValidateResImage(block, counts, *context), "a plain image fails the image check");
    if (named && out.SetValidatedData(context, block, counts)) return true;
    vyn::mem::Free(block);
    if (context) {
        // A context of no holder is deleted by taking and giving back one count.
        context->AddRef();
        context->Release();
    }
    return false;
}

} // namespace qor::res
