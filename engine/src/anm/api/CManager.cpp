#include "anm/api/CManager.h"

#include "anm/CAnimRes.h"
#include "anm/api/anmAPI.h"

namespace qor::anm {

CManager::~CManager() = default;

// Loading goes through the resource manager's binary document factory,
// which is added on the resource side; until then nothing can be loaded.
res::CResRef CManager::GetAnim(const resFileId& file)
{
    (void)file;
    return res::CResRef();
}

res::CResRef CManager::GetDesc(const resFileId& file)
{
    (void)file;
    return res::CResRef();
}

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
