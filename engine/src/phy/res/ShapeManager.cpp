/*
 * Keeps triangle-mesh shapes in a pool and hands out the address of each record as its id.
 * RegisterShape builds the mesh and its record, UseShape and ReleaseShape count the holders, and
 * every lookup goes through Find, which checks the id against the pool before following it. A
 * shape is freed by a release that leaves no holders, unless it is marked to be kept, or by Clear.
 */
#include "phy/res/ShapeManager.h"

#include <new>

#include "phy/col/TriMeshDescriptor.h"
#include "res/CRes.h"
#include "vyn/mem/memory.h"

namespace qor::phy {

CShapeManager::CShapeManager(CMaterialManager* materials) : GDynamicIterablePool(100), mMaterials(materials) {}

CShapeManager::~CShapeManager()
{
    // Holders should be gone by now; whatever remains goes with the manager.
    ForEach([](TEntry& e) { FreeMesh(e.mValue); });
}

// The mesh was built by placement new in a block from Alloc, so it is destroyed and freed in two
// steps. Type 0 marks the record as dead, and Find then refuses its id.
void CShapeManager::FreeMesh(TShape_Descriptor& s)
{
    if (s.mType == kTriMesh && s.mTriMesh) {
        s.mTriMesh->~CTriMesh_Descriptor();
        vyn::mem::Free(s.mTriMesh);
    }
    s.mType = 0;
    s.mTriMesh = nullptr;
}

TShapeId CShapeManager::RegisterShape(const res::CResLock& lock, bool keep, void* userData)
{
    void* block = vyn::mem::Alloc(static_cast<unsigned>(sizeof(CTriMesh_Descriptor)), 2);
    if (!block) return kNoShape;
    auto* mesh = ::new (block) CTriMesh_Descriptor();
    // A missing or malformed node still registers: the descriptor says why.
    (void)mesh->Init(lock.IsEmpty() ? res::CResLock() : lock(res::CResLock::HStrNS("phyMesh_Descriptor")), mMaterials);
    TEntry* e = New();
    if (!e) {
        mesh->~CTriMesh_Descriptor();
        vyn::mem::Free(block);
        return kNoShape;
    }
    // The use count starts at 0: registering does not count as holding, so a holder calls UseShape
    // as well.
    e->mValue = {kTriMesh, mesh, 0, keep, userData};
    return reinterpret_cast<TShapeId>(&e->mValue);
}

TShape_Descriptor* CShapeManager::Find(TShapeId id)
{
    // An id is only trusted once it is known to be a live record's address.
    const auto p = id;
    for (unsigned b = 0; b < GetNumBuckets(); ++b) {
        const TEntry* first = &Entry(static_cast<TEntryId>(b * kBucketSize));
        const auto lo = reinterpret_cast<std::uintptr_t>(first);
        const auto hi = lo + sizeof(TEntry) * kBucketSize;
        // The id must lie in this bucket and exactly at the start of an entry; an address in the
        // middle of one is passed over.
        if (p < lo || p >= hi || (p - lo) % sizeof(TEntry) != 0) continue;
        auto& e = const_cast<TEntry&>(first[(p - lo) / sizeof(TEntry)]);
        return e.mValue.mType == kTriMesh ? &e.mValue : nullptr;
    }
    return nullptr;
}

TShapeId CShapeManager::UseShape(TShapeId id)
{
    TShape_Descriptor* s = Find(id);
    if (!s) return kNoShape;
    ++s->mUseCount;
    return id;
}

bool CShapeManager::ReleaseShape(TShapeId id)
{
    TShape_Descriptor* s = Find(id);
    if (!s) return false;
    // The count stops at 0, so releasing a shape that nobody holds and that is not kept frees it
    // at once.
    if (s->mUseCount > 0) --s->mUseCount;
    if (s->mKeep || s->mUseCount > 0) return true;
    FreeMesh(*s);
    // The record is the first member of its pool entry.
    Delete(reinterpret_cast<TEntry*>(s));
    return true;
}

const CTriMesh_Descriptor* CShapeManager::AsTriMesh(TShapeId id)
{
    const TShape_Descriptor* s = Find(id);
    return s ? s->mTriMesh : nullptr;
}

unsigned CShapeManager::Clear()
{
    const unsigned dropped = DeleteIf([](TShape_Descriptor& s) {
        if (s.mUseCount > 0) {
            // A shape still held survives, but loses its keep mark, so its last release will free
            // it.
            s.mKeep = false;
            return false;
        }
        FreeMesh(s);
        return true;
    });
    (void)dropped;
    // The pool itself is emptied only when no records remain, since the ids still held are
    // addresses inside it.
    if (GetNumUsed() == 0) GDynamicIterablePool::Clear();
    return GetNumUsed();
}

} // namespace qor::phy

namespace qor {

phy::TShapeId phyShapeManager::RegisterShape(const res::CResLock& lock, bool keep, void* userData) const
{
    return mManager ? mManager->RegisterShape(lock, keep, userData) : phy::kNoShape;
}

phy::TShapeId phyShapeManager::RegisterShape(const res::CResRef& ref, bool keep, void* userData) const
{
    const res::CRes* r = ref.GetRes();
    // Anything but a binary resource is registered with an empty lock, so the caller still gets an
    // id, and the descriptor behind it has nothing to read.
    if (r && r->GetTypeId() == dtl::TypeId<res::CBinRes>()) return RegisterShape(res::CResLock(r), keep, userData);
    return RegisterShape(res::CResLock(), keep, userData);
}

} // namespace qor
