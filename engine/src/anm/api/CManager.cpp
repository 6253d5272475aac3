#include "anm/api/CManager.h"

#include "anm/CAnimRes.h"
#include "anm/api/anmAPI.h"
#include "res/CQDFFactory.h"

namespace qor::anm {

CManager::~CManager() = default;

namespace {

// One resource of class R per file through the binary document factory. A
// resource left without data by a failed load or parse is loaded again by
// the factory; one whose parse failed comes back empty, and its users test
// its validity.
template <class R>
res::CResRef Load(res::CResManager* manager, const resFileId& file)
{
    if (file.IsEmpty() || !manager) return res::CResRef();
    res::CResIdQDF<R> id(manager, file);
    // The animation records the file it was loaded from.
    id.mArg = dtl::any_ptr(&file);
    R* loaded = id.Load();
    return loaded ? res::CResRef(loaded) : res::CResRef();
}

} // namespace

res::CResRef CManager::GetAnim(const resFileId& file) { return Load<CAnimRes>(mResManager, file); }

res::CResRef CManager::GetDesc(const resFileId& file) { return Load<res::CBinRes>(mResManager, file); }

} // namespace qor::anm

namespace qor {

res::CResRef anmManager::GetAnim(const resFileId& file)
{
    anm::CAPI* root = anm::CAPI::sInstance;
    return root && root->mManager ? root->mManager->GetAnim(file) : res::CResRef();
}

res::CResRef anmManager::GetDesc(const resFileId& file)
{
    anm::CAPI* root = anm::CAPI::sInstance;
    return root && root->mManager ? root->mManager->GetDesc(file) : res::CResRef();
}

} // namespace qor
