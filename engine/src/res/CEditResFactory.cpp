/*
 * Serves resources out of an in-memory EditRes: loading has the edit source write itself into a
 * raw block, and saving copies a resource's root over the root of that same source.
 */
#include "res/CEditResFactory.h"

#include "res/CResLock.h"
#include "res/EditRes.h"

namespace qor::res {

const char* CEditResDesc::GetSourceInfo() const
{
    return mSourceName.length() != 0 ? mSourceName.c_str() : "From EditRes";
}

bool operator<(const CEditResDesc& a, const CEditResDesc& b)
{
    // The address decides first, so this order means nothing beyond the running process; the name
    // only separates descriptors that share a source.
    if (a.mEditSource != b.mEditSource)
        return reinterpret_cast<std::uintptr_t>(a.mEditSource) < reinterpret_cast<std::uintptr_t>(b.mEditSource);
    return a.mSourceName < b.mSourceName;
}

CEditResFactory::CEditResFactory() : CResFactory("CEditResFactory") {}

bool CEditResFactory::LoadRaw(const CEditResDesc& desc, CRawRes& raw)
{
    return desc.mEditSource && desc.mEditSource->Binarize(raw);
}

bool CEditResFactory::Save(const TKey* key, CRes& res)
{
    EditRes* target = key ? key->second.mEditSource : nullptr;
    // Copying an empty lock would empty the root and still report success.
    if (!target || !res.HasData()) return false;
    const EditResRef root = target->GetRoot();
    const CResLock lock(&res);
    return target->SetVal(root.mOffset, lock);
}

} // namespace qor::res
