// The tree view and its nodes.
#include "vyn/dbg/dsk/TreeView.h"

#include <cstdio>
#include <cstring>

#include "vyn/mem/memory.h"

namespace qor::vyn::dbg::dsk {

namespace {

// An id: a generation above kSlotBits, the slot number plus one below, so
// that neither 0 (the root) nor 0xFFFFFFFF (not found) is ever an id.
constexpr std::uint32_t kSlotBits = 20;
constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
// The highest slot number plus one is 0xFFFFE, so the low 20 bits of an id are neither all zero
// nor all ones. This is what keeps ids apart from 0 and 0xFFFFFFFF, even at generation 0xFFF.
constexpr std::uint32_t kMaxSlots = kSlotMask - 1;
constexpr std::uint32_t kMaxGeneration = 0xFFFu;

} // namespace

CTreeItemCtrl::CTreeItemCtrl(const char* name, void* userData) : mUserData(userData), mNameButton(name, nullptr)
{
    mHeader.SetSpacing(10.0f);
    mChildList.SetMargins(Vec2(10.0f, 0.0f), Vec2(0.0f, 0.0f));
    // Cut like the button's text, so that the count is shown after what
    // the name shows.
    const std::size_t length = name ? std::strlen(name) : 0;
    const std::size_t kept = length < static_cast<std::size_t>(kMaxName) ? length : kMaxName - 1;
    if (kept) std::memcpy(mName, name, kept);
    mName[kept] = '\0';
    mNameButton.SetOnClick(CButtonCtrl::TOnClick(this, &CTreeItemCtrl::ToggleRoll));
    SetLook(ELook::Leaf);
    (void)AddChild(&mBody);
    (void)mBody.AddChild(&mHeader);
    (void)mHeader.AddChild(&mNameButton);
}

CTreeItemCtrl::~CTreeItemCtrl()
{
    (void)mHeader.RemoveChild(&mNameButton);
    mHeader.RemoveAndDeleteChildren();
    // Deleting the child nodes runs this destructor down the whole subtree, and each node gives
    // its slot back to the tree. The tree must therefore outlive its nodes.
    mChildList.RemoveAndDeleteChildren();
    if (mTree) mTree->Unregister(this);
}

void CTreeItemCtrl::SetLook(ELook look)
{
    const Vec4 black(0.0f, 0.0f, 0.0f, 1.0f);
    const Vec4 white(1.0f, 1.0f, 1.0f, 1.0f);
    switch (look) {
    case ELook::Leaf:
        mNameButton.SetColor(Vec4(0.0f, 0.0f, 0.0f, 0.0f));
        mNameButton.SetTextColors(white, white);
        break;
    case ELook::Collapsed:
        mNameButton.SetColor(white);
        mNameButton.SetTextColors(black, black);
        break;
    case ELook::Expanded:
        mNameButton.SetColor(black);
        mNameButton.SetTextColors(white, white);
        break;
    }
}

void CTreeItemCtrl::ShowCount()
{
    if (mChildCount <= 0) {
        mNameButton.SetText(mName);
        return;
    }
    char text[kMaxName];
    std::snprintf(text, sizeof text, "%s#%d", mName, static_cast<int>(mChildCount));
    mNameButton.SetText(text);
}

void CTreeItemCtrl::ToggleRoll(void*)
{
    // A leaf has nothing to unroll, so a click leaves its look and state alone.
    if (!mChildList.GetFirstChild()) return;
    if (mCollapsed) {
        (void)mBody.AddChild(&mChildList);
        SetLook(ELook::Expanded);
    } else {
        (void)mBody.RemoveChild(&mChildList);
        // Nothing hidden keeps a focus path or a pressed look.
        mChildList.OnFocusLost();
        SetLook(ELook::Collapsed);
    }
    // mCollapsed mirrors whether mChildList hangs in mBody. Both must change together, or the next
    // click adds or removes the list twice.
    mCollapsed = !mCollapsed;
}

CTreeItemCtrl* CTreeItemCtrl::FindByUserData(void* data) const
{
    // Depth first: a child is tested before its own subtree, and that subtree before the next
    // sibling. Folded nodes are searched too, since folding detaches mChildList from the body but
    // leaves its children in it. The cast relies on AppendChild putting nothing but tree items
    // there.
    for (ICtrl* c = mChildList.GetFirstChild(); c; c = c->GetNextSibling()) {
        CTreeItemCtrl* child = static_cast<CTreeItemCtrl*>(c);
        if (child->mUserData == data) return child;
        if (CTreeItemCtrl* found = child->FindByUserData(data)) return found;
    }
    return nullptr;
}

void CTreeItemCtrl::AppendChild(CTreeItemCtrl* child)
{
    // Tested before the child is added: the first child turns a leaf into a folded node, while
    // later ones leave the current look alone.
    if (!mChildList.GetFirstChild()) SetLook(ELook::Collapsed);
    (void)mChildList.AddChild(child);
    child->mParentItem = this;
    ++mChildCount;
    ShowCount();
}

bool CTreeItemCtrl::DestroyChild(CTreeItemCtrl* child)
{
    // The child is unlinked before it is deleted, so the list holds no pointer to a dead node. A
    // node of another parent is refused.
    if (!child || child->mParentItem != this || !mChildList.RemoveChild(child)) return false;
    mem::Delete(child);
    if (mChildCount > 0) --mChildCount;
    ShowCount();
    if (!mChildList.GetFirstChild()) {
        // A node without children is a leaf again, folded.
        if (!mCollapsed) (void)mBody.RemoveChild(&mChildList);
        mCollapsed = true;
        SetLook(ELook::Leaf);
    }
    return true;
}

void CTreeItemCtrl::ClearChildren()
{
    mChildList.RemoveAndDeleteChildren();
    mChildCount = 0;
    SetLook(ELook::Collapsed);
    mNameButton.SetText(mName);
}

bool CTreeItemCtrl::AddButton(const char* text, const CButtonCtrl::TOnClick& onClick)
{
    // The button carries the node's user data, which the click handler receives as its argument.
    // The header owns the button from here until the node's destructor.
    CButtonCtrl* b = mem::New<CButtonCtrl>(text, mUserData);
    if (!b) return false;
    b->SetOnClick(onClick);
    (void)mHeader.AddChild(b);
    return true;
}

CTreeViewCtrl::CTreeViewCtrl(unsigned int)
{
    mRoot = mem::New<CTreeItemCtrl>("<root>", nullptr);
    if (!mRoot) return;
    mRoot->mTree = this;
    (void)AddChild(mRoot);
}

CTreeViewCtrl::~CTreeViewCtrl()
{
    if (mRoot) (void)RemoveChild(mRoot);
    mem::Delete(mRoot);
}

CTreeItemCtrl* CTreeViewCtrl::Resolve(unsigned int item) const
{
    // Id 0 is the root, which takes no slot. Any other id must match its slot's current
    // generation: 0x00200005 means slot 4 at generation 2, and finds nothing once that slot has
    // moved on to generation 3.
    if (item == 0) return mRoot;
    const std::uint32_t slot = (item & kSlotMask) - 1;
    if ((item & kSlotMask) == 0 || slot >= mSlots.size()) return nullptr;
    const TSlot& s = mSlots[slot];
    return s.mGeneration == (item >> kSlotBits) ? s.mNode : nullptr;
}

bool CTreeViewCtrl::Register(CTreeItemCtrl* node)
{
    std::uint32_t slot;
    if (mFreeSlots.size()) {
        slot = mFreeSlots.back();
        mFreeSlots.pop_back();
        // A new generation: the ids of the slot's earlier nodes find nothing.
        TSlot& s = mSlots[slot];
        // Generations run from 1 to 4095 and then start again at 1, since they have 12 bits above
        // the slot number.
        s.mGeneration = s.mGeneration >= kMaxGeneration ? 1 : s.mGeneration + 1;
        s.mNode = node;
    } else {
        if (mSlots.size() >= kMaxSlots || !mSlots.push_back(TSlot{node, 1})) return false;
        slot = mSlots.size() - 1;
    }
    // The first node in slot 0 gets 0x00100001: generation 1, slot number plus one.
    node->mId = (mSlots[slot].mGeneration << kSlotBits) | (slot + 1);
    return true;
}

void CTreeViewCtrl::Unregister(const CTreeItemCtrl* node)
{
    // Id 0 has to be turned away first, because Resolve would answer it with the root and the slot
    // below would be computed as 0 - 1.
    if (node->mId == 0 || Resolve(node->mId) != node) return;
    const std::uint32_t slot = (node->mId & kSlotMask) - 1;
    mSlots[slot].mNode = nullptr;
    // Without room to keep it the slot is simply not reused.
    (void)mFreeSlots.push_back(slot);
}

unsigned int CTreeViewCtrl::Add(const char* name, void* userData, unsigned int parent)
{
    CTreeItemCtrl* p = Resolve(parent);
    if (!p) return kNotFound;
    CTreeItemCtrl* node = mem::New<CTreeItemCtrl>(name, userData);
    if (!node) return kNotFound;
    node->mTree = this;
    // Registering comes before linking into the parent, so a failure is undone by deleting a node
    // that nothing else points to.
    if (!Register(node)) {
        mem::Delete(node);
        return kNotFound;
    }
    p->AppendChild(node);
    return node->mId;
}

bool CTreeViewCtrl::AddButton(unsigned int item, const char* text, const CButtonCtrl::TOnClick& onClick)
{
    CTreeItemCtrl* node = item ? Resolve(item) : nullptr;
    return node && node->AddButton(text, onClick);
}

unsigned int CTreeViewCtrl::FindByUserData(void* data, unsigned int item) const
{
    // The search covers the descendants of the given item, not the item itself; 0 searches the
    // whole tree.
    const CTreeItemCtrl* node = Resolve(item);
    const CTreeItemCtrl* found = node ? node->FindByUserData(data) : nullptr;
    return found ? found->mId : kNotFound;
}

void CTreeViewCtrl::Clear(unsigned int item)
{
    if (CTreeItemCtrl* node = item ? Resolve(item) : nullptr) node->ClearChildren();
}

void CTreeViewCtrl::Remove(unsigned int item)
{
    // Id 0 is mapped to null here, so the root cannot be removed through its id.
    CTreeItemCtrl* node = item ? Resolve(item) : nullptr;
    if (node && node->GetParentItem()) (void)node->GetParentItem()->DestroyChild(node);
}

} // namespace qor::vyn::dbg::dsk
