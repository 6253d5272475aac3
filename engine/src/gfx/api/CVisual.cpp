#include "gfx/api/CVisual.h"

#include "gal/Geometry.h"
#include "gal/ShaderInstance.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CMaterial.h"
#include "gfx/gfxGID/gfxGID.h"

namespace qor::gfx {

namespace {
using TGeoRef = dtl::CRefPtrConst<gal::CGeometry>;
} // namespace

CVisual::CVisual(CManager* manager) : mManager(manager) {}

CVisual::~CVisual() { mMaterials.clear(); }

void CVisual::DeleteMe()
{
    if (mManager)
        mManager->DeleteVisual(this);
}

bool CVisual::_Init(CManager* manager, std::uint32_t flags)
{
    mManager = manager;
    mMaterials.clear();
    mFlags = flags;
    return true;
}

bool CVisual::_ParseMaterials(const res::CResLock& root)
{
    const res::CResLock materials = root(gid_Materials);
    if (materials.IsEmpty())
        return true;
    if (materials.GetType() != res::eDict || !mManager)
        return false;
    const std::uint32_t count = materials.GetCount();
    (void)mMaterials.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const res::CResLock key = materials.DictKey(i);
        const res::CResLock entry = materials.DictVal(i);
        const res::CResLock shaderNode = entry(gid_ShaderType);
        if (shaderNode.GetType() != res::eFileId)
            return false;
        const auto shader = mManager->GetShader(shaderNode.AsFile(resFileId()));
        if (!shader)
            return false;
        if (!mMaterials.push_back(TMaterialEntry(key.AsStrId(HStr()), dtl::CRefPtr<CMaterial>())))
            return false;
        const res::CResRef params(entry(gid_ShaderParams));
        auto material = mManager->CreateMaterial(dtl::CRefPtrConst<gal::CShader>(shader.get()), params, RawGeometry());
        if (!material)
            return false;
        material->SetVisual(this);
        material->SetDirty();
        mMaterials.back().second = material;
    }
    return true;
}

bool CVisual::Update(float)
{
    if (!mDirty)
        return true;
    mPassMask = 0;
    for (const TMaterialEntry& m : mMaterials) {
        const gal::CShaderInstance* instance = m.second ? m.second->GetInstance() : nullptr;
        if (!instance)
            continue;
        if (instance->mDirty)
            const_cast<gal::CShaderInstance*>(instance)->_Update(false, true);
        mPassMask |= instance->GetPassMask();
    }
    mDirty = false;
    return true;
}

int CVisual::FindMaterial(const HStr& name) const
{
    for (std::uint32_t i = 0; i < mMaterials.size(); ++i)
        if (mMaterials[i].first == name)
            return static_cast<int>(i);
    return -1;
}

bool CVisual::IsSkinned() const
{
    const std::uint32_t streams = GetGeometry().Semantics();
    return (streams & 0x300u) == 0x300u;
}

std::uint32_t CVisual::GetPolyCount() const
{
    std::uint32_t polys = 0;
    for (const TMaterialEntry& m : mMaterials) {
        const TGeoRef* g = m.second ? m.second->GetParam<TGeoRef>(0) : nullptr;
        if (!g || !*g)
            continue;
        for (std::uint32_t s : m.second->GetSubsets())
            if (s < (*g)->GetSubSetCount())
                polys += (*g)->GetSubSet(s).GetIndexCount() / 3;
    }
    return polys;
}

} // namespace qor::gfx
