// The binarizer's entry points: an editable tree, or the subtree below one of
// its cells, becomes the data block and context of a loaded resource.
#include "res/CBinarizeCollector.h"
#include "res/CRes.h"
#include "res/CResContext.h"
#include "res/EditRes.h"
#include "vyn/mem/memory.h"

namespace qor::res {

bool EditResRef::Binarize(CRes& res, bool resolveRefs) const
{
    if (!mBase) return false;
    CBinarizeCollector collector(resolveRefs);
    TResCounts counts;
    if (!collector.Collect(*mBase, mOffset) || !collector.GetCounts(counts)) return false;

    // Everything is built aside and handed over in one step, so a failure at
    // any point leaves `res` with the data it had.
    CResContext* context = CResContext::Create();
    if (!context) return false;
    void* block = vyn::mem::Alloc(static_cast<unsigned int>(counts.BlockSize()), vyn::mem::kDefaultCategory);
    if (block && collector.BuildImage(*mBase, block, *context) && res.SetData(context, block, counts)) return true;
    vyn::mem::Free(block);
    // The context has no holder yet: one count and its release delete it.
    context->AddRef();
    context->Release();
    return false;
}

bool EditRes::Binarize(CRes& res) const
{
    // A resource without cells (cleared, or a failed conversion) has no root
    // to write.
    const EditResRef root = GetRoot();
    return root.Binarize(res, false);
}

} // namespace qor::res
