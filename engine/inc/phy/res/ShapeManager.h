#pragma once
// The physics module's shared triangle meshes. A mesh resource becomes one
// descriptor, registered once and used by any number of geoms and rigids;
// the manager counts the uses and frees the descriptor when the last one is
// given back (unless the shape was registered to be kept). A shape id is the
// address of its record, which never moves while the shape is registered.
// Main thread only.

#include <cstdint>

#include "phy/base/DynamicIterablePool.h"
#include "res/CResLock.h"
#include "res/CResRef.h"

namespace qor {

namespace phy {

class CTriMesh_Descriptor;
class CMaterialManager;

using TShapeId = std::uintptr_t;
inline constexpr TShapeId kNoShape = 0;

struct TShape_Descriptor {
    std::int32_t mType = 0;                  // 2 a triangle mesh, 0 a record not in use
    CTriMesh_Descriptor* mTriMesh = nullptr; // owned
    std::int32_t mUseCount = 0;
    bool mKeep = false;        // stays registered when no use is left
    void* mUserData = nullptr; // the registering caller's, never read
};

class CShapeManager : public GDynamicIterablePool<TShape_Descriptor, 5u> {
public:
    static constexpr std::int32_t kTriMesh = 2;

    // The materials name the meshes' face materials (null: none).
    explicit CShapeManager(CMaterialManager* materials = nullptr);
    ~CShapeManager();
    CShapeManager(const CShapeManager&) = delete;
    CShapeManager& operator=(const CShapeManager&) = delete;

    // Reads the "phyMesh_Descriptor" entry of the locked dictionary. The
    // shape is registered even when the mesh is missing or malformed (its
    // descriptor then answers IsValid false); kNoShape only when the pool is
    // full.
    [[nodiscard]] TShapeId RegisterShape(const res::CResLock& lock, bool keep, void* userData);
    // Takes one use; kNoShape for an id that names no registered shape.
    TShapeId UseShape(TShapeId id);
    // Gives one use back; the last one frees an unkept shape. False for an
    // id that names no registered shape.
    bool ReleaseShape(TShapeId id);
    // The registered shape's record, or null.
    [[nodiscard]] TShape_Descriptor* Find(TShapeId id);
    // The shape's descriptor; null for an id that names no registered shape.
    [[nodiscard]] const CTriMesh_Descriptor* AsTriMesh(TShapeId id);
    // Drops every shape no one uses, kept or not. A shape still in use
    // loses its keep flag and goes with its last release, so no holder is
    // left with a freed descriptor. Answers how many shapes stay.
    unsigned Clear();

    unsigned GetNumShapes() const { return GetNumUsed(); }

private:
    static void FreeMesh(TShape_Descriptor& s);

    CMaterialManager* mMaterials;
};

} // namespace phy

// Handle on the module's shape manager: one pointer, copied freely.
class phyShapeManager {
public:
    explicit phyShapeManager(phy::CShapeManager* manager = nullptr) : mManager(manager) {}

    bool IsValid() const { return mManager != nullptr; }
    unsigned GetNumShapes() const { return mManager ? mManager->GetNumShapes() : 0u; }
    [[nodiscard]] phy::TShapeId RegisterShape(const res::CResLock& lock, bool keep, void* userData) const;
    // A reference to anything but a binary resource registers an empty mesh.
    [[nodiscard]] phy::TShapeId RegisterShape(const res::CResRef& ref, bool keep, void* userData) const;
    bool ReleaseShape(phy::TShapeId id) const { return mManager && mManager->ReleaseShape(id); }

    static phy::CShapeManager* GetImp(const phyShapeManager& h) { return h.mManager; }

private:
    phy::CShapeManager* mManager;
};

} // namespace qor
