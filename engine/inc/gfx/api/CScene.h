#pragma once
// A scene: a named list of groups in update order, the spatial index in which
// their frames are registered, and listeners called around every update.
//
// Two update streams share the scene's one clock (TSceneClock): UpdateMili
// (the logic step) and UpdateForRender (render). Time one stream advanced is
// not advanced again by the other.
//
// The scene holds a reference on each group; groups point back without one.
// Listeners are not owned and must unregister before they go.
//
// Main thread only.

#include "dtl/delegate.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/SceneClock.h"

namespace qor {
class gfxScene;
}

namespace qor::gfx {

class CSpatialMgr;
class CWorld;

class CScene : public dtl::CRefCount {
public:
    using TListener = dtl::delegate<void(gfxScene, int)>;
    using TGroupRef = dtl::CRefPtr<CScnGrp>;

    CScene() = default;
    ~CScene() override;

    void DeleteMe() override;

    // Ends what the scene held, takes name, makes a new spatial index. False
    // when the index could not be made.
    [[nodiscard]] bool Init(const THStr& name);
    // Lets go of every group (last first) and of the spatial index. Groups
    // still held elsewhere are told they left, so their frames never stay
    // registered in an index that is gone.
    void End();

    void SetWorld(CWorld* world) { mWorld = world; }
    CWorld* GetWorld() const { return mWorld; }
    CSpatialMgr* GetSpatialMgr() const { return mSpatial; }
    const THStr& GetName() const { return mName; }

    void UpdateMili(int ms);
    void UpdateForRender(int ms);
    // Time the logic stream moved the scene that the render stream has not
    // reached, and the other way round (one of the two is 0).
    int GetLogicLead() const { return mClock.RenderBehind(); }
    int GetRenderLead() const { return mClock.LogicBehind(); }

    void AddGroup(TGroupRef group);
    [[nodiscard]] bool RemoveGroup(TGroupRef group);
    void SendToBack(const TGroupRef& group);
    TGroupRef FindGroup(const THStr& name) const;
    TGroupRef GetGroup(unsigned index) const;
    unsigned GetGroupCount() const { return mGroups.size(); }
    // The world's group, added when add is set; null when it was refused.
    [[nodiscard]] CScnGrp* CreateGroup(const THStr& name, const res::CResLock& doc, CHierarchyNode* parent,
                                       bool skipVisuals, bool add);

    void RegisterPreUpdate(const TListener& l) { (void)mPre.push_back(l); }
    void UnRegisterPreUpdate(const TListener& l) { Remove(mPre, l); }
    void RegisterPostUpdate(const TListener& l) { (void)mPost.push_back(l); }
    void UnRegisterPostUpdate(const TListener& l) { Remove(mPost, l); }

private:
    static void Remove(dtl::svector<TListener>& list, const TListener& l);
    void Run(int step, int lead, bool render);
    void CallListeners(const dtl::svector<TListener>& list, int step);

    CWorld* mWorld = nullptr;
    CSpatialMgr* mSpatial = nullptr;
    THStr mName;
    dtl::svector<TGroupRef> mGroups;
    dtl::svector<TListener> mPre;
    dtl::svector<TListener> mPost;
    TSceneClock mClock;
};

} // namespace qor::gfx
