/*
 * Loads a group's visuals in small steps: the group and its nodes are created at once, then a
 * queued task adds the visuals object by object. Two walks run side by side, mCursor over the
 * created nodes and mPending, a stack, over the descriptions, and they must stay paired. The
 * loader owns the group until Finish does the remaining work and hands it over.
 */
#include "gfx/api/CGroupLoader.h"

#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CWorld.h"
#include "gfx/gfxGID/gfxGID.h"
#include "vyn/mem/memory.h"

namespace qor::gfx {

CGroupLoader::CGroupLoader(const THStr& name, const res::CResLock& doc, CWorld* world, vynTaskQueue& queue)
    : mWorld(world)
{
    mGroup = world ? world->CreateGroup(name, doc, nullptr, true) : nullptr;
    mCursor = mGroup ? mGroup->GetNode() : nullptr;
    mEnd = mCursor ? mCursor->End() : nullptr;
    mTask = queue.AddTask(dtl::bind_method<&CGroupLoader::LoadIteration>(this), dtl::any_ptr(), THStr());
    // The stack starts with the description that matches the group's own node: the document itself
    // if it has children, else its "Scene".
    const bool hasChilds = doc.GetType() == res::eDict && !doc(gid_Childs).IsEmpty();
    (void)mPending.push_back(hasChilds ? doc : doc(gid_Scene));
}

CGroupLoader::~CGroupLoader()
{
    // mGroup is still set only if Finish has not handed the group over, so an abandoned load takes
    // its group with it.
    if (CScnGrp* group = mGroup) {
        mGroup = nullptr;
        mCursor = nullptr;
        if (mWorld) mWorld->Delete(group);
    }
    DropTask();
    mPending.clear();
}

// The task is bound to this object's address, so it has to leave the queue before the loader is
// destroyed.
void CGroupLoader::DropTask()
{
    if (mTask.IsOk() && mTask.GetState() != vynTask::eFinished) (void)mTask.GetTaskQueue().RemoveTask(mTask);
    mTask = vynTask();
}

void CGroupLoader::LoadVisuals(CScnObj* object, const res::CResLock& desc) const
{
    const res::CResLock visuals = desc.GetType() == res::eDict ? desc(gid_Visuals) : res::CResLock();
    if (object && !visuals.IsEmpty()) (void)object->AddVisuals(visuals);
}

// Without all, a step ends after one object frame; nodes of other kinds are passed over without
// using up the step. The top of mPending describes the node at mCursor on each pass.
void CGroupLoader::Step(bool all)
{
    bool handled = false;
    while (mCursor && !mPending.empty() && (all || !handled)) {
        const res::CResLock desc = mPending.back();
        mPending.pop_back();
        CScnFrame* frame = mCursor->GetFrame();
        // A nested hierarchy's top node carries its frame; the plain frames
        // of bones are not what the document described.
        const bool own = frame && frame->GetNode() == mCursor;
        if (own && frame->GetType() == eFrameType_Object) {
            LoadVisuals(static_cast<CScnObj*>(frame), desc);
            handled = true;
        }
        // The world builds a group's frames from its "Scene" when the group
        // node has no "Childs" of its own.
        res::CResLock childs = desc(gid_Childs);
        if (childs.IsEmpty() && own && frame->GetType() == eFrameType_Group && mCursor != mGroup->GetNode())
            childs = desc(gid_Scene)(gid_Childs);
        if (childs.GetType() == res::eDict) {
            const std::uint32_t n = childs.GetCount();
            if (!mPending.reserve(mPending.size() + n)) {
                // Without room the walk cannot stay paired: it ends here.
                mCursor = nullptr;
                break;
            }
            // Pushed in reverse so that the first child is popped first: children A, B, C go on as
            // C, B, A, which matches the pre-order of the node walk.
            for (std::uint32_t i = n; i-- > 0;) {
                const res::CResLock value = childs.DictVal(i);
                // The frame layer skips entries that are not nodes.
                if (value.GetType() == res::eDict) (void)mPending.push_back(value); // room reserved above
            }
        }
        CHierarchyNode* next = CHierarchyNode::Next(mCursor);
        // Null stands for the end of the group, so the loop and LoadIteration can test the cursor
        // alone.
        mCursor = next == mEnd ? nullptr : next;
    }
}

vynTask::EState CGroupLoader::LoadIteration(int step, vynTask task, dtl::any_ptr& data)
{
    (void)step, (void)task, (void)data;
    Step(false);
    return mCursor && !mPending.empty() ? vynTask::eRunning : vynTask::eFinished;
}

CScnGrp* CGroupLoader::Finish()
{
    Step(true);
    CScnGrp* group = mGroup;
    // Cleared so that the destructor does not delete the group now owned by the caller.
    mGroup = nullptr;
    mCursor = nullptr;
    DropTask();
    mPending.clear();
    return group;
}

CGroupLoader* CWorld::CreateGroupLoader(const THStr& name, const res::CResLock& doc, vynTaskQueue& queue)
{
    return vyn::mem::New<CGroupLoader>(name, doc, this, queue);
}

bool CWorld::IsGroupLoaded(const CGroupLoader* loader) const { return loader && loader->IsLoaded(); }

// Completes outstanding loading in this call and destroys the loader, whose pointer must not be
// used again. The result is null if the group could not be created.
CScnGrp* CWorld::FinishGroupLoader(CGroupLoader* loader)
{
    if (!loader) return nullptr;
    CScnGrp* group = loader->Finish();
    vyn::mem::Delete(loader);
    return group;
}

// Deleting a loader that has not finished also deletes its group, through the destructor.
void CWorld::CancelGroupLoader(CGroupLoader* loader) { vyn::mem::Delete(loader); }

} // namespace qor::gfx
