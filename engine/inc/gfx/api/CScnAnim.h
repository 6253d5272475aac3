#pragma once
// Seam: the scene animations a group holds (its hierarchy animation and its
// property animation). The character animation control fills these in; until
// then an animation only knows the hierarchy root it is bound to and its
// updates move nothing.

#include "dtl/refcount.h"
#include "vyn/mem/memory.h"

namespace qor::gfx {

class CHierarchyRoot;

class CScnAnim : public dtl::CRefCount {
public:
    ~CScnAnim() override = default;
    // Binds to the root; false for null.
    [[nodiscard]] virtual bool Init(CHierarchyRoot* root)
    {
        mRoot = root;
        return root != nullptr;
    }
    // Stops and unbinds.
    virtual void Done() { mRoot = nullptr; }
    // Advances by ms milliseconds and writes the result to the bound tree.
    virtual void Update(int ms) { (void)ms; }
    void ResetNode(CHierarchyRoot* root) { mRoot = root; }
    CHierarchyRoot* GetRoot() const { return mRoot; }

private:
    CHierarchyRoot* mRoot = nullptr;
};

// The animation of a hierarchy's node transforms.
class CHierarchyAnim : public CScnAnim {};
// The animation of the frames' animatable properties.
class CPropAnim : public CScnAnim {};

// A holder's animation slot (a group's or a camera's): the slot keeps one
// reference on what it holds.

// Empties the slot: its animation is stopped and released.
inline void DropAnimSlot(CScnAnim*& slot)
{
    if (!slot)
        return;
    CScnAnim* anim = slot;
    slot = nullptr;
    anim->Done();
    anim->Release();
}

// The slot's animation, made as a T bound to root when the slot is empty and
// root is set; null when it is empty and nothing could be made.
template <class T>
[[nodiscard]] CScnAnim* MakeAnimSlot(CScnAnim*& slot, CHierarchyRoot* root)
{
    if (!slot && root) {
        CScnAnim* anim = vyn::mem::New<T>();
        if (!anim)
            return nullptr;
        anim->AddRef();
        (void)anim->Init(root);
        slot = anim;
    }
    return slot;
}

} // namespace qor::gfx
