#include "anm/api/CManager.h"

#include "anm/CAnimRes.h"
#include "anm/util/IAnimParts.h"
#include "res/CQDFFactory.h"

namespace qor::anm {

CManager::~CManager() = default;

namespace {

// One resource of class R per file through the binary document factory. A
// resource left without data by a failed load or parse is loaded again by
// the factory; one whose parse failed comes back empty, and its users test
// its validity.
template <class R, class TArg> res::CResRef Load(res::CResManager* manager, const resFileId& file, const TArg& arg)
{
    if (file.IsEmpty() || !manager) return res::CResRef();
    res::CResIdQDF<R> id(manager, file);
    id.mArg = dtl::any_ptr(&arg);
    R* loaded = id.Load();
    return loaded ? res::CResRef(loaded) : res::CResRef();
}

} // namespace

res::CResRef CManager::GetAnim(const resFileId& file)
{
    // The animation records the file it was loaded from and works with the
    // module's parts.
    const TAnimSource source{file, &mParts};
    return Load<CAnimRes>(mResManager, file, source);
}

res::CResRef CManager::GetDesc(const resFileId& file) { return Load<res::CBinRes>(mResManager, file, file); }

} // namespace qor::anm
