#pragma once
// The root node of a nested transform tree, owned by an object, camera,
// group, light, occluder or reflector frame. It counts the changes of its
// tree so that animation bindings and snapshots know when to collect their
// node lists again: property and structure changes are counted on the root
// and every enclosing root, updates (transform writes) on this root only.

#include <cstdint>

#include "gfx/api/CHierarchyNode.h"

namespace qor::gfx {

class CHierarchyRoot : public CHierarchyNode {
public:
    CHierarchyRoot(CScnFrame* frame, const THStr& name);
    ~CHierarchyRoot() override;

    std::uint32_t GetPropertyCounter() const { return mPropertyCounter; }
    std::uint32_t GetStructureCounter() const { return mStructureCounter; }
    std::uint32_t GetUpdateCounter() const { return mUpdateCounter; }

private:
    friend class CHierarchyNode;
    std::uint32_t mPropertyCounter = 0;
    std::uint32_t mStructureCounter = 0;
    std::uint32_t mUpdateCounter = 0;
};

} // namespace qor::gfx
