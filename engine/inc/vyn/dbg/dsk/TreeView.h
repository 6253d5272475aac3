#pragma once
// The tree view: named nodes carrying a user pointer, each with a name button
// that expands and collapses it and extra buttons that call back with the
// pointer. Callers name nodes by ids in the tree's own table.
#include "dtl/vector.h"
#include "vyn/dbg/dsk/Layout.h"
#include "vyn/dbg/dsk/TextCtrl.h"

namespace qor::vyn::dbg::dsk {

class CTreeViewCtrl;

// One node: a column of its header row (the name button, then its extra
// buttons) and, while expanded, its child list indented by 10 units. It owns
// its subtree and its extra buttons.
class CTreeItemCtrl : public CFrameLayoutCtrl {
public:
    static constexpr int kMaxName = 64; // bytes with the terminator

    CTreeItemCtrl(const char* name, void* userData);
    ~CTreeItemCtrl() override;

    // The name button's click: nothing without children; otherwise expands
    // or collapses.
    void ToggleRoll(void*);
    // The first descendant in pre-order (not the node itself) with this
    // user data, or null.
    CTreeItemCtrl* FindByUserData(void* data) const;

    // Appends a child node; the name shows the new count.
    void AppendChild(CTreeItemCtrl* child);
    // Detaches and destroys a child node; the name and look follow the new
    // count. False when child is not one of this node's.
    bool DestroyChild(CTreeItemCtrl* child);
    // Destroys every child node; the plain name and the collapsed look.
    void ClearChildren();
    // False when memory runs out.
    bool AddButton(const char* text, const CButtonCtrl::TOnClick& onClick);

    void* GetUserData() const { return mUserData; }
    bool IsCollapsed() const { return mCollapsed; }
    int GetChildCount() const { return mChildCount; }
    const char* GetName() const { return mName; }
    CTreeItemCtrl* GetParentItem() const { return mParentItem; }
    const CButtonCtrl& GetNameButton() const { return mNameButton; }
    CHorizontalLayoutCtrl& GetHeader() { return mHeader; }
    CVerticalLayoutCtrl& GetChildList() { return mChildList; }

    // The table slot of this node, kept by the tree.
    std::uint32_t mId = 0;
    CTreeViewCtrl* mTree = nullptr;

private:
    enum class ELook { Leaf, Collapsed, Expanded };
    void SetLook(ELook look);
    void ShowCount();

    void* mUserData;
    bool mCollapsed = true;
    CVerticalLayoutCtrl mBody;
    CHorizontalLayoutCtrl mHeader;
    CVerticalLayoutCtrl mChildList;
    CButtonCtrl mNameButton;
    std::int32_t mChildCount = 0;
    CTreeItemCtrl* mParentItem = nullptr;
    char mName[kMaxName] = {};
};

// The tree: a root node "<root>" and the table that turns ids into nodes.
// An id is a slot number with a generation, so an id outlives its node
// without ever naming another one.
class CTreeViewCtrl : public CFrameLayoutCtrl {
public:
    static constexpr unsigned int kNotFound = 0xFFFFFFFFu;

    // Check IsComplete after construction: false when memory ran out.
    explicit CTreeViewCtrl(unsigned int unused = 0);
    ~CTreeViewCtrl() override;

    bool IsComplete() const { return mRoot != nullptr; }
    // parent 0: the root. kNotFound when parent is no node or memory runs
    // out.
    unsigned int Add(const char* name, void* userData, unsigned int parent);
    // item must be a node (not 0).
    bool AddButton(unsigned int item, const char* text, const CButtonCtrl::TOnClick& onClick);
    unsigned int FindByUserData(void* data, unsigned int item) const;
    unsigned int FindByName(const char*, unsigned int) const { return kNotFound; }
    // item must be a node (not 0).
    void Clear(unsigned int item);
    // item must be a node (not 0).
    void Remove(unsigned int item);

    CTreeItemCtrl* GetRoot() const { return mRoot; }
    // 0: the root; null for an id that names no living node.
    CTreeItemCtrl* Resolve(unsigned int item) const;

    // Table bookkeeping for the nodes.
    bool Register(CTreeItemCtrl* node);
    void Unregister(const CTreeItemCtrl* node);

private:
    struct TSlot {
        CTreeItemCtrl* mNode;
        std::uint32_t mGeneration;
    };
    CTreeItemCtrl* mRoot = nullptr;
    dtl::svector<TSlot> mSlots;
    dtl::svector<std::uint32_t> mFreeSlots;
};

} // namespace qor::vyn::dbg::dsk
