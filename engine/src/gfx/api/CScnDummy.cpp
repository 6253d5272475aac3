/*
 * Gives a frame a plain hierarchy node of its own, destroyed again if the parent refuses it, and
 * leaves the rest to the shared frame setup.
 */
#include "gfx/api/CScnDummy.h"

#include "vyn/mem/memory.h"

namespace qor::gfx {

CScnDummy::~CScnDummy() = default;

bool CScnDummy::Init(const THStr& name, const res::CResLock& doc, CHierarchyNode* parent, CWorld* world,
                     bool skipVisuals)
{
    CHierarchyNode* node = CHierarchyNode::Make(this, name);
    if (!node) return false;
    if (parent && !parent->Link(node)) {
        CHierarchyNode::Destroy(node);
        return false;
    }
    return CScnFrame::Init(name, doc, node, world, skipVisuals);
}

} // namespace qor::gfx
