// The binarizer's entry points: an editable tree, or the subtree below one of
// its cells, becomes the data block and context of a loaded resource.
#include "res/CBinarizeCollector.h"
#include "res/CRes.h"
#include "res/CResContext.h"
#include "res/EditRes.h"
#include "vyn/mem/memory.h"

namespace qor::res {

namespace {

// The plan and the build of one binarization with `collector`.
bool BinarizeWith(const EditResRef& top, CBinarizeCollector& collector, CRes& res)
{
    const EditRes& base = *top.mBase;
    TResCounts counts;
    if (!collector.Collect(base, top.mOffset) || !collector.GetCounts(counts)) return false;

    // Everything is built aside and handed over in one step, so a failure at
    // any point leaves `res` with the data it had.
    CResContext* context = CResContext::Create();
    if (!context) return false;
    void* block = vyn::mem::Alloc(static_cast<unsigned int>(counts.BlockSize()), vyn::mem::kDefaultCategory);
    if (block && collector.BuildImage(base, block, *context) && res.SetData(context, block, counts)) return true;
    vyn::mem::Free(block);
    // The context has no holder yet: one count and its release delete it.
    context->AddRef();
    context->Release();
    return false;
}

} // namespace

bool EditResRef::Binarize(CRes& res, bool resolveRefs) const
{
    if (!mBase) return false;
    // Small trees (message payloads, settings) are binarized again and
    // again: one collector per thread keeps the room of its lists between
    // calls instead of taking a dozen blocks from the allocator each time. A
    // large plan's room is given back at once. A binarization that started
    // inside another one gets a collector of its own.
    constexpr std::uint64_t kKeptBytes = 64 * 1024;
    thread_local CBinarizeCollector tCollector(false);
    thread_local bool tBusy = false;
    if (tBusy) {
        CBinarizeCollector collector(resolveRefs);
        return BinarizeWith(*this, collector, res);
    }
    tBusy = true;
    tCollector.Reset(resolveRefs, false);
    const bool built = BinarizeWith(*this, tCollector, res);
    if (tCollector.HeldBytes() > kKeptBytes) tCollector.Reset(false, true);
    tBusy = false;
    return built;
}

bool EditRes::Binarize(CRes& res) const
{
    // A resource without cells (cleared, or a failed conversion) has no root
    // to write.
    const EditResRef root = GetRoot();
    return root.Binarize(res, false);
}

} // namespace qor::res
