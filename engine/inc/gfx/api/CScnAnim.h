#pragma once
// A scene animation: one fade queue of the keyframe module tied to a scene
// hierarchy. The queue plays, queues and cross-fades animation resources and
// writes their values into the animation's table; the derived kinds
// (gfx/api/animation) decide what the table holds and where its values go.
// Holders (groups, cameras, objects) keep one reference in a slot.
//
//   int id = anim->SetAnimation(ref, source);  // 0: no animation head
//   anim->RegisterAnimEvent(id, 250);
//
// Instance and event ids count from 1 and skip 0. Main thread only.

#include <cstdint>

#include "anm/api/CFadeQueue.h"
#include "dtl/refcount.h"
#include "vyn/ptable/CPropTable.h"

namespace qor {
struct anmSourceInfo;
struct anmTransitionInfo;
namespace res {
class CResRef;
}
} // namespace qor

namespace qor::gfx {

class CHierarchyNode;
class CHierarchyRoot;
class CAnimDbgInfo;

class CScnAnim : public dtl::CRefCount {
public:
    CScnAnim() = default;
    ~CScnAnim() override;
    CScnAnim(const CScnAnim&) = delete;
    CScnAnim& operator=(const CScnAnim&) = delete;

    // Binds to root (a different root unbinds the old one first); whether
    // root is set.
    [[nodiscard]] virtual bool Init(CHierarchyRoot* root);
    // Unbinds: no root, the queue's animations cancelled, the table emptied.
    // The queue itself stays.
    virtual void Done();
    // Starts `ref` at once, cancelling whatever plays or waits; its instance
    // id, 0 (nothing changed) when `ref` has no animation head.
    virtual int SetAnimation(const res::CResRef& ref, const anmSourceInfo& source);
    // Queues `ref` behind the waiting entries; its instance id or 0.
    virtual int AddTransition(const res::CResRef& ref, const anmSourceInfo& source,
                              const anmTransitionInfo& transition);
    // A node of the hierarchy became animatable or stopped being so.
    virtual void NotifyAnimable(CHierarchyNode* node) = 0;
    // Advances by ms and writes the result into the bound hierarchy.
    virtual void Update(int ms) { (void)ms; }

    // Moves to another hierarchy, keeping the queue and its animations; the
    // table is regenerated at the next update. Null unbinds.
    void ResetNode(CHierarchyRoot* root);
    CHierarchyRoot* GetRoot() const { return mRoot; }

    void ReleaseAnimation();
    bool IsEmpty() const;
    bool IsFinished() const;
    bool ExistsInstance(int instance) const;
    // The queue's fired events and their count; null and 0 without a queue.
    const TAnimEvent* GetEvents(int& count) const;
    // Serial of GetEvents()[0]: events dropped from the front so far.
    std::uint64_t GetEventsBase() const;
    int RegisterAnimEvent(int instance, int ms);
    int RegisterAnimEventFromFrame(int instance, float position);
    // Speed of the current animation state; nothing while nothing plays yet.
    void SetSpeed(float speed);

    anm::CFadeQueue* GetQueue() const { return mQueue.get(); }
    const CPropTable& GetTable() const { return mTable; }

    // The animation's debug info, made on first use and bound on every
    // call; null when memory runs out. The animation's end destroys it.
    [[nodiscard]] CAnimDbgInfo* CreateDbgInfo();
    void DestroyDbgInfo();
    CAnimDbgInfo* GetDbgInfo() const { return mDbgInfo; }

protected:
    // The queue, made (with the table as its output) when missing, on the
    // parts of the module that loaded the animation of `ref`; null without
    // memory or when `ref` is no animation of a module.
    anm::CFadeQueue* MakeQueue(const res::CResRef& ref);
    // Queue empty: nothing waiting and nothing active.
    bool IsQueueEmpty() const;
    // True when the root's frame is a scene object that is hidden.
    static bool IsHidden(const CHierarchyNode* node);

    CHierarchyRoot* mRoot = nullptr;
    CPropTable mTable;
    dtl::CRefPtr<anm::CFadeQueue> mQueue;
    bool mRebind = true;
    CAnimDbgInfo* mDbgInfo = nullptr;
};

// A holder's animation slot (a group's, a camera's or an object's): the slot
// keeps one reference on what it holds.
using TAnimSlot = dtl::CRefPtr<CScnAnim>;

// Empties the slot: its animation is stopped and released.
void DropAnimSlot(TAnimSlot& slot);

// The slot's animation, made by `make` and bound to root when the slot is
// empty and root is set; null when it is empty and nothing could be made.
[[nodiscard]] CScnAnim* MakeAnimSlot(TAnimSlot& slot, CHierarchyRoot* root, CScnAnim* (*make)());

} // namespace qor::gfx
