/*
 * Tests whether an animation's head and a node hierarchy fit each other, from both sides. From the
 * hierarchy's side, the properties of animable nodes are gathered into a scratch table under a
 * header, and the head is asked whether that group binds. From the head's side, the name of each
 * chunk is looked up among the nodes. The combined checks join these with &&, so one that fails
 * skips those after it.
 */
#include "gfx/api/animation/BindingUtils.h"

#include "anm/util/anmTableHeaders.h"
#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CScnFrame.h"
#include "vyn/ptable/CPropRange.h"

namespace qor::gfx::BindingUtils {

namespace {

const THStr& CharacterName()
{
    static const THStr name("Character");
    return name;
}

// The parent head name of `node`'s group when `top` is the animation's root.
THStr ParentHeadName(const CHierarchyNode* node, const CHierarchyNode* top, bool skeletal)
{
    // Nodes whose root is the skeletal top get the head name Character, whatever that root is
    // called. A nested root keeps its own name, and a node without a root stands under its own.
    const CHierarchyNode* root = node->GetRoot();
    if (!root) return node->GetName();
    if (root == top && skeletal && !(root->GetName() == CharacterName())) return CharacterName();
    return root->GetName();
}

// Runs `fill` into a scratch table headed for `node`, then asks the head
// whether the group binds; true when the node added nothing.
template <class THeader, class F>
bool GroupBinds(const anmHeadChunk& head, CPropTable& scratch, CHierarchyNode* node, const THeader& header, F&& fill)
{
    // One table serves the whole walk, so the previous node's group has to go before this one is
    // built.
    if (scratch.GetSize()) scratch.Remove(0, scratch.GetSize());
    if (scratch.AddDef(CPropDef(node->GetName(), PropTypeOf<THeader>()), &header) == CPropTable::INVALID_PROPERTY)
        return true;
    CPropRange range(scratch, 1);
    fill(range);
    // Entry 0 is the header, so three properties make a size of 4 and a count of 3. The count is
    // known only after fill has run, and it must be in the header before the head checks the
    // table.
    const std::uint32_t count = scratch.GetSize() - 1;
    if (count == 0) return true;
    if (THeader* h = scratch.GetValueAs<THeader>(0)) h->mCount = count;
    return head.CheckBinding(scratch);
}

} // namespace

bool CheckHierarchyBinding(const anmHeadChunk& head, CHierarchyNode* root)
{
    if (!root) return true;
    const bool skeletal = root->IsSkeletal();
    CPropTable scratch;
    bool result = true;
    CHierarchyNode* end = root->End();
    // A group that fails does not end the walk; the nodes after it are still checked.
    for (CHierarchyNode* n = root; n && n != end; n = CHierarchyNode::Next(n)) {
        if (!n->GetAnimable()) continue;
        const anmBoneHeader header{0, ParentHeadName(n, root, skeletal), 1.0f};
        if (!GroupBinds(head, scratch, n, header, [n](CPropRange& r) { n->AddAnimProps(r); })) result = false;
    }
    return result;
}

bool CheckPropertyBinding(const anmHeadChunk& head, CHierarchyNode* root)
{
    if (!root) return true;
    CPropTable scratch;
    bool result = true;
    CHierarchyNode* end = root->End();
    for (CHierarchyNode* n = root; n && n != end; n = CHierarchyNode::Next(n)) {
        CScnFrame* frame = n->GetFrame();
        // These properties come from the frame, so a node without one is passed over, as are nodes
        // that are not roots.
        if (!n->GetAnimable() || !n->IsRoot() || !frame) continue;
        const anmPropHeader header{0, n->GetName()};
        if (!GroupBinds(head, scratch, n, header, [frame](CPropRange& r) { frame->AddAnimProps(r); })) result = false;
    }
    return result;
}

bool CheckAnimHierarchy(const anmHeadChunk& head, CHierarchyNode* root)
{
    bool result = true;
    const std::uint32_t size = head.GetSize();
    // Stops at an empty chunk or after GetSize() steps, whichever comes first. An empty head
    // passes even with a null root, but with a null root one chunk is enough to fail.
    anmHeadChunk chunk = head;
    for (std::uint32_t i = 0; i < size && !chunk.IsEmpty(); ++i, chunk = chunk.NextChunk())
        if (!root || !root->FindChildRecursive(chunk.GetName())) result = false;
    return result;
}

bool CheckPropertyBindings(const anmHeadChunk& head, CHierarchyNode* root)
{
    return CheckPropertyBinding(head, root) && CheckAnimHierarchy(head, root);
}

bool CheckHierarchyBindings(const anmHeadChunk& head, CHierarchyNode* root)
{
    return CheckHierarchyBinding(head, root) && CheckAnimHierarchy(head, root);
}

bool CheckAnimBindings(const anmHeadChunk& head, CHierarchyNode* root)
{
    return CheckPropertyBinding(head, root) && CheckHierarchyBinding(head, root) && CheckAnimHierarchy(head, root);
}

} // namespace qor::gfx::BindingUtils
