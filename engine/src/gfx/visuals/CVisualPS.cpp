/*
 * Draws a particle system as quads that are rewritten for the target being drawn. Parse sets up
 * the geometry, materials, emitter and particle list; Update then runs the emitter on the list and
 * lets the list advance. GenerateGeometry passes the target's camera matrix to WriteGeometry,
 * which sorts the list and has it write its quads into the subset held in mSubset. The bounds come
 * from the particle list, not from the geometry.
 */
#include "gfx/visuals/CVisualPS.h"

#include <cmath>

#include "dtl/any.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "gfx/api/IGraphicsRoot.h"
#include "gfx/api/CMaterial.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/visuals/CVisualFactory.h"
#include "gfx/visuals/VisualQuads.h"
#include "vyn/mem/memory.h"

namespace qor::gfx {

namespace {

// Accepts number nodes; for a missing key or another type it returns false and leaves out
// unchanged.
bool ReadUnsigned(const res::CResLock& root, const CVisual::HStr& key, std::uint32_t& out)
{
    const res::CResLock node = root(key);
    switch (node.GetType()) {
    case res::eInt:
    case res::eUnsigned:
    case res::eFloat:
        // Negative values read as 0.
        out = node.AsUnsigned(0u);
        return true;
    default: return false;
    }
}

} // namespace

CVisualPS::~CVisualPS()
{
    // The visual owns the list and the emitter through plain pointers, so they are freed by hand.
    vyn::mem::Delete(mParticleList);
    mParticleList = nullptr;
    vyn::mem::Delete(mEmitter);
    mEmitter = nullptr;
    mMaterials.clear();
    mGeometry.reset();
}

const CVisual::HStr& CVisualPS::GetClassType() { return gid_visPS; }

bool CVisualPS::RegisterFactory(CManager* manager)
{
    return manager && manager->RegisterVisualFactory(CVisualFactory<CVisualPS>::Get().Record(GetClassType()));
}

bool CVisualPS::Parse(res::CResLock root, CManager* manager)
{
    if (root.IsEmpty() || root.GetType() != res::eDict || !manager) return false;
    IGraphicsRoot* api = manager->GetAPI();
    gal::CRenderAPI* render = api ? api->GetRenderAPI() : nullptr;
    gal::CRenderManager* rm = render ? render->GetRenderManager() : nullptr;
    if (!rm) return false;
    // The callback stores mSubset, which InitMaterial later hands to the material, so the geometry
    // is created before the steps below.
    mGeometry = rm->CreateGeometry(HStr(gid_visPS), gal::TResourceLoader(this, &CVisualPS::InitGeometryCallback),
                                   dtl::any(), true);
    if (!mGeometry) return false;
    (void)_Init(manager, mFlags | kUpdateEveryFrame | kGeneratesGeometry | kUsesWorldMatrix);
    SetDirty();
    // The order matters: InitParticleList asks the emitter for its largest particle size, and
    // InitMaterial searches the parsed materials. The first failure stops the rest.
    return _ParseMaterials(root) && InitEmitter(root) && InitParticleList(root) && InitMaterial(root);
}

bool CVisualPS::InitEmitter(const res::CResLock& root)
{
    const res::CResLock node = root(gid_emitter);
    if (node.GetType() != res::eDict) return false;
    // The node's type is checked first, so a document without an emitter does not drop an existing
    // one. After a failed Init the new emitter stays in place.
    vyn::mem::Delete(mEmitter);
    mEmitter = vyn::mem::New<CEmitter>();
    return mEmitter && mEmitter->Init(node);
}

bool CVisualPS::InitParticleList(const res::CResLock& root)
{
    std::uint32_t maximum = 0, sorting = 0;
    const res::CResLock gravityNode = root(gid_gravity);
    // Maximum, sorting type and gravity are all required. Every value is read and checked before
    // the old list is deleted.
    if (!mEmitter || !ReadUnsigned(root, gid_max_particles, maximum) || !ReadUnsigned(root, gid_sorting_type, sorting))
        return false;
    if (gravityNode.GetType() != res::eFloat && gravityNode.GetType() != res::eInt &&
        gravityNode.GetType() != res::eUnsigned)
        return false;
    const float gravity = gravityNode.AsFloat(0.f);
    const float largest = mEmitter->GetMaxParticleSize();
    if (!std::isfinite(gravity) || !std::isfinite(largest)) return false;
    vyn::mem::Delete(mParticleList);
    mParticleList = vyn::mem::New<CParticleList>();
    if (!mParticleList) return false;
    // A document may ask for more particles than the list supports; the number is cut to
    // kMaxDocumentParticles rather than refused.
    const std::uint32_t slots =
        maximum < CParticleList::kMaxDocumentParticles ? maximum : CParticleList::kMaxDocumentParticles;
    return mParticleList->Init(slots, sorting, largest, gravity);
}

// Gives the subset to the one material the document names, so other parsed materials do not
// receive it here.
bool CVisualPS::InitMaterial(const res::CResLock& root)
{
    const res::CResLock node = root(gid_material);
    if (node.GetType() != res::eId) return false;
    // An id outside the document's id table reads as the empty name, which
    // no material carries.
    const HStr name = node.AsStrId(HStr());
    if (name.IsEmpty()) return false;
    // FindMaterial returns a negative number when no material has the name; this must be ruled out
    // before the cast to unsigned.
    const int i = FindMaterial(name);
    if (i < 0) return false;
    return GetMaterial(static_cast<std::uint32_t>(i))->EditSubsets().push_back(mSubset);
}

// Works on the resource passed in, as mGeometry may not be assigned yet. mSubset changes only once
// the new subset exists.
bool CVisualPS::InitGeometryCallback(gal::CResource* resource, const dtl::any&)
{
    auto* geometry = static_cast<gal::CGeometry*>(resource);
    if (!geometry || !geometry->Init(gal::Geometry::TriangleList, quads::kQuadFormat, gal::Buffer::Dynamic))
        return false;
    const std::uint32_t s = geometry->AddSubSet(HStr(), dtl::TStrideConstIterator<unsigned char>());
    if (s == gal::CGeometry::kNoSubSet) return false;
    mSubset = s;
    return true;
}

bool CVisualPS::Update(float seconds)
{
    if (!mEmitter || !mParticleList) return false;
    SetDirty();
    (void)mEmitter->Update(seconds, *mParticleList);
    if (!mParticleList->Update(seconds)) return false;
    return CVisual::Update(seconds);
}

TAABB CVisualPS::GetBBox() const
{
    return mParticleList ? TAABB(mParticleList->mBoxMin, mParticleList->mBoxMax) : TAABB();
}

TBoundingSphere<float> CVisualPS::GetBSphere() const
{
    return mParticleList ? TBoundingSphere<float>(mParticleList->mSphereCenter, mParticleList->mSphereRadius)
                         : TBoundingSphere<float>(GVec3<float>{0.f, 0.f, 0.f}, 0.f);
}

void CVisualPS::GenerateGeometry(gal::CRenderTargetBase* target) const
{
    if (target) (void)WriteGeometry(target->GetWorld2Cam());
}

bool CVisualPS::WriteGeometry(const GMat3x4<float>& world2cam) const
{
    gal::CGeometry* geometry = mGeometry.get();
    if (!geometry || !mParticleList || mSubset >= geometry->GetSubSetCount()) return false;
    // Sorting has to come before the quads are written, so that they follow the sorted order.
    mParticleList->Sort();
    // The list never holds more particles than 16-bit vertex numbers reach.
    const std::uint32_t n = mParticleList->GetCount();
    // Four vertices and six indices for each particle: 100 particles need 400 and 600. The vertex
    // count is passed in 16 bits, which holds for up to 16383 particles.
    if (!geometry->ResizeSubset(mSubset, static_cast<std::uint16_t>(4 * n), 6 * n)) return false;
    if (!geometry->Lock(4, mSubset)) return false;
    galMesh mesh(geometry);
    galMeshData data = mesh.LockedData();
    const gal::CGeometryBuffer::TRange* range = geometry->GetRange();
    // The quads need buffer-wide vertex numbers: a range at 200 and a subset at 40 make the first
    // quad start at 240.
    const std::uint32_t first = (range ? range->mFirstVertex : 0u) + geometry->GetSubSet(mSubset).mFirstVertex;
    CParticleList::TQuadStreams out{data.Indices(), data.Positions(), data.Colors(), data.TexCoords(0)};
    mParticleList->WriteQuads(world2cam, static_cast<std::uint16_t>(first), out);
    // The visual's bounds are the list's; the geometry computes none.
    return geometry->Unlock(false);
}

// Emitter entries come first, then those of the list. Both objects must exist, otherwise nothing
// is added.
bool CVisualPS::GetProperties(CPropTable& table) const
{
    if (!mEmitter || !mParticleList) return false;
    return mEmitter->GetProperties(table) && mParticleList->GetProperties(table);
}

bool CVisualPS::SetProperties(const CPropTable& table)
{
    if (!mEmitter || !mParticleList || !mEmitter->SetProperties(table)) return false;
    // The emitter's new properties may change its largest particle, so the margin is refreshed
    // before the list takes its own: a largest size of 2 gives 1.
    mParticleList->SetMargin(0.5f * mEmitter->GetMaxParticleSize());
    return mParticleList->SetProperties(table);
}

} // namespace qor::gfx
