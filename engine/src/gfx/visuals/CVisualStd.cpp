/*
 * Draws a mesh loaded from a file with the materials of its document. Parse reads the materials
 * first, because their shaders decide which vertex streams the mesh is requested with, and then
 * shares the mesh's subsets out among them. The bounds are those of the mesh.
 */
#include "gfx/visuals/CVisualStd.h"

#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gfx/api/CMaterial.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/visuals/CVisualFactory.h"

namespace qor::gfx {

CVisualStd::~CVisualStd()
{
    mMaterials.clear();
    mGeometry.reset();
}

const CVisual::HStr& CVisualStd::GetClassType() { return gid_visStd; }

bool CVisualStd::RegisterFactory(CManager* manager)
{
    return manager && manager->RegisterVisualFactory(CVisualFactory<CVisualStd>::Get().Record(GetClassType()));
}

TAABB CVisualStd::GetBBox() const { return mGeometry ? TAABB(mGeometry->mBoxMin, mGeometry->mBoxMax) : TAABB(); }

TBoundingSphere<float> CVisualStd::GetBSphere() const
{
    return mGeometry ? TBoundingSphere<float>(mGeometry->mSphereCenter, mGeometry->mSphereRadius)
                     : TBoundingSphere<float>(GVec3<float>{0, 0, 0}, 0.0f);
}

bool CVisualStd::Parse(res::CResLock root, CManager* manager)
{
    if (root.IsEmpty() || !root.GetRes()) return false;
    (void)_Init(manager, mFlags | kUsesWorldMatrix | kRayTestsTriangles);
    SetDirty();
    if (!_ParseMaterials(root) || !manager) return false;

    // Skinning streams are always asked for, so a skinned mesh keeps them.
    std::uint32_t mask = 0x300;
    // Collects the streams of all the shaders into one mask. A material without an instance or
    // shader adds nothing.
    for (const TMaterialEntry& m : mMaterials)
        if (const gal::CShaderInstance* instance = m.second->GetInstance())
            if (const gal::CShader* shader = instance->GetShader()) mask |= shader->GetStreams();
    const res::CResLock meshNode = root(gid_Mesh);
    const resFileId meshFile = meshNode.GetType() == res::eFileId ? meshNode.AsFile(resFileId()) : resFileId();
    if (meshFile.IsEmpty()) return false;
    mGeometry = manager->GetMesh(meshFile, mask);
    if (!mGeometry) return false;
    for (const TMaterialEntry& m : mMaterials) m.second->SetGeometry(mGeometry.get());

    const std::uint32_t subsets = mGeometry->GetSubSetCount();
    // A single material takes every subset, whatever their names.
    if (mMaterials.size() == 1) {
        for (std::uint32_t s = 0; s < subsets; ++s) (void)mMaterials[0].second->EditSubsets().push_back(s);
        return true;
    }
    // With several materials, a subset goes to those whose name equals its own. A material that
    // matches none is erased, and i then stays put because the next one has moved into its place.
    // Materials "a" and "b" with subsets "a" and "c" leave just "a", and "c" is not drawn.
    for (std::uint32_t i = 0; i < mMaterials.size();) {
        CMaterial* m = mMaterials[i].second.get();
        for (std::uint32_t s = 0; s < subsets; ++s)
            if (mGeometry->GetSubSet(s).mName == mMaterials[i].first) (void)m->EditSubsets().push_back(s);
        if (m->GetSubsets().empty())
            mMaterials.erase(mMaterials.begin() + i);
        else
            ++i;
    }
    return true;
}

} // namespace qor::gfx
