/*
 * Keeps an ordered list of groups and steps them once per call, with one set of listeners run
 * before the groups and another after them. The logic and render entry points each advance their
 * own stream of one shared clock, then hand the resulting step and lead to the same loop. Init()
 * first runs End(), so a scene can be built again, and the destructor ends it the same way.
 * Membership is kept on two sides, in the list here and in the group's own link to its scene, so
 * adding and removing have to deal with both.
 */
#include "gfx/api/CScene.h"

#include "gfx/api/CWorld.h"
#include "gfx/api/gfxScene.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "vyn/mem/memory.h"

namespace qor::gfx {

CScene::~CScene()
{
    End();
    mPost.clear();
    mPre.clear();
    mGroups.clear();
    mName = THStr();
}

void CScene::DeleteMe()
{
    if (mWorld)
        mWorld->Delete(this);
    else
        vyn::mem::Delete(this);
}

bool CScene::Init(const THStr& name)
{
    End();
    mName = name;
    mSpatial = vyn::mem::New<CSpatialMgr>();
    // An index that does not become ready is freed and the pointer cleared, so a failed Init()
    // leaves the scene without an index but with its new name.
    if (!mSpatial || !mSpatial->IsReady()) {
        vyn::mem::Delete(mSpatial);
        mSpatial = nullptr;
        return false;
    }
    (void)mGroups.reserve(16);
    mClock = TSceneClock();
    return true;
}

void CScene::End()
{
    while (!mGroups.empty()) {
        // This local reference counts as one, so a count above 1 below means that somebody outside
        // the scene holds the group too.
        TGroupRef group = mGroups.back();
        mGroups.pop_back();
        // Held elsewhere: it leaves this scene's index before the index goes.
        if (group->GetRefCount() > 1) group->OnRemoveFromScene();
    }
    vyn::mem::Delete(mSpatial);
    mSpatial = nullptr;
    mClock = TSceneClock();
}

void CScene::CallListeners(const dtl::svector<TListener>& list, int step)
{
    // The extent is taken at the start; a listener removed meanwhile is not
    // called past the list's new end.
    const std::uint32_t n = list.size();
    for (std::uint32_t i = 0; i < n && i < list.size(); ++i) {
        // Copied out of the list, so a callback that edits the list does not pull the callable
        // away while it runs.
        const TListener l = list[i];
        if (l) l(gfxScene(this), step);
    }
}

void CScene::Run(int step, int lead, bool render)
{
    // A listener or a group may let go of the last outside reference to the scene; this one keeps
    // it alive until the step is over.
    dtl::CRefPtr<CScene> hold(this);
    CallListeners(mPre, step);
    // The size is read anew on each pass, so a group appended during an update still gets this
    // step.
    for (std::uint32_t i = 0; i < mGroups.size(); ++i) {
        const TGroupRef group = mGroups[i];
        if (!(group->GetFlags() & kFrameVisible)) continue;
        if (render)
            group->UpdateForRender(step, lead);
        else
            group->Update(step, lead);
    }
    CallListeners(mPost, step);
}

void CScene::UpdateMili(int ms)
{
    const TSceneClock::TAdvance a = mClock.Advance(TSceneClock::EStream::Logic, ms);
    Run(a.mStep, a.mLead, false);
}

void CScene::UpdateForRender(int ms)
{
    const TSceneClock::TAdvance a = mClock.Advance(TSceneClock::EStream::Render, ms);
    Run(a.mStep, a.mLead, true);
}

void CScene::AddGroup(TGroupRef group)
{
    if (!group || group->GetScene() == this) return;
    if (group->GetScene()) group->RemoveFromScene();
    for (const TGroupRef& g : mGroups)
        if (g == group) return;
    // The group hears of its new scene only once the list holds it; a failed push_back never gets
    // as far as AddToScene().
    if (!mGroups.push_back(group)) return;
    group->AddToScene(this);
}

bool CScene::RemoveGroup(TGroupRef group)
{
    if (!group) return false;
    for (TGroupRef* it = mGroups.begin(); it != mGroups.end(); ++it)
        if (*it == group) {
            // Told while it is still listed; the by-value parameter keeps the group alive past the
            // erase.
            group->OnRemoveFromScene();
            mGroups.erase(it);
            return true;
        }
    return false;
}

void CScene::SendToBack(const TGroupRef& group)
{
    if (!group) return;
    for (TGroupRef* it = mGroups.begin(); it != mGroups.end(); ++it)
        if (*it == group) {
            // The argument may refer to the very slot being erased, so a separate reference is
            // taken first. Sending A back in A, B, C gives B, C, A, and Run() then updates A last.
            const TGroupRef keep = group;
            mGroups.erase(it);
            (void)mGroups.push_back(keep);
            return;
        }
}

CScene::TGroupRef CScene::FindGroup(const THStr& name) const
{
    for (const TGroupRef& g : mGroups)
        if (g->GetName() == name) return g;
    return {};
}

CScene::TGroupRef CScene::GetGroup(unsigned index) const
{
    return index < mGroups.size() ? mGroups[index] : TGroupRef();
}

CScnGrp* CScene::CreateGroup(const THStr& name, const res::CResLock& doc, CHierarchyNode* parent, bool skipVisuals,
                             bool add)
{
    if (!mWorld) return nullptr;
    CScnGrp* group = mWorld->CreateGroup(name, doc, parent, skipVisuals);
    // With add set the list takes a reference; the raw pointer returned carries none.
    if (group && add) AddGroup(TGroupRef(group));
    return group;
}

void CScene::Remove(dtl::svector<TListener>& list, const TListener& l)
{
    for (TListener* it = list.begin(); it != list.end(); ++it)
        if (*it == l) {
            // Only the first match goes: a listener registered twice stays registered once.
            list.erase(it);
            return;
        }
}

} // namespace qor::gfx
