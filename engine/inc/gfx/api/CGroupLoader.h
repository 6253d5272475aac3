#pragma once
// Stepwise loading of a group document. The loader builds every frame of the
// group at once with the objects' visuals left out, then loads the visuals
// of one object per step, walking the group's tree in the document's order
// (pre-order, first children first), from a task on a task queue.
//
// The walk pairs each node of the tree with the document node it was built
// from: the frame layer makes one node per "Childs" entry that is a
// dictionary, in the entries' order, so the loader pushes exactly those; a
// group node's children come from its "Childs", or from its "Scene"'s when
// it has none, as the world builds them.
//
// The loader owns the group until Finish hands it out (with no reference:
// the caller takes the first). Destroying an unfinished loader deletes the
// group through the world and takes its task off the queue.
//
// Main thread only: the queue runs the task between frames, while the group
// is in no scene.

#include "dtl/any_ptr.h"
#include "dtl/vector.h"
#include "gfx/api/CHierarchyNode.h"
#include "res/CResLock.h"
#include "vyn/time/CQueueTask.h"

namespace qor::gfx {

class CWorld;
class CScnGrp;
class CScnObj;

class CGroupLoader {
public:
    // Builds the group named name from doc (no parent, visuals left out),
    // puts the cursor on its root and queues the loading task on queue. When
    // the group cannot be built the loader has no group and its first step
    // ends the task.
    CGroupLoader(const THStr& name, const res::CResLock& doc, CWorld* world, vynTaskQueue& queue);
    ~CGroupLoader();
    CGroupLoader(const CGroupLoader&) = delete;
    CGroupLoader& operator=(const CGroupLoader&) = delete;

    // Walks on until one object has been handled (with or without visuals),
    // or, with all, to the end of the walk.
    void Step(bool all);
    // The task: one step; running while the walk goes on, then finished.
    vynTask::EState LoadIteration(int step, vynTask task, dtl::any_ptr& data);
    // Completes the walk, takes the task off its queue and hands out the
    // group (null when it could not be built).
    CScnGrp* Finish();
    // The object's AddVisuals on desc's "Visuals" when it has one.
    void LoadVisuals(CScnObj* object, const res::CResLock& desc) const;

    // No node left, or no description pending.
    bool IsLoaded() const { return !mCursor || mPending.empty(); }
    CScnGrp* GetGroup() const { return mGroup; }
    const vynTask& GetTask() const { return mTask; }

private:
    void DropTask();

    CScnGrp* mGroup = nullptr;
    CHierarchyNode* mCursor = nullptr;
    CHierarchyNode* mEnd = nullptr; // one past the group's subtree in pre-order
    vynTask mTask;
    dtl::svector<res::CResLock> mPending;
    CWorld* mWorld;
};

} // namespace qor::gfx
