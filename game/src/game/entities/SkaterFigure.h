#pragma once
// A skater's figure in the engine's scene, made from its character bundle:
// a scene object whose bone frames are made from the bundle's rig (the one
// source of the rig), wearing a skinned figure that binds its bones to
// those frames by name. Unturned it stands on the ice facing -y, as a
// skater faces its local -y; the game moves and turns the object, and the
// bundle's state machine writes the network's pose into the bones.
#include <memory>
#include <span>
#include <vector>

#include "game/entities/SkaterAnimation.h"
#include "game/entities/SkaterVisuals.h"
#include "gfx/api/animation/CRootAnimable.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/root/gfxAPI.h"
#include "gut/anm/gutStateMachine.h"

namespace qor {

class CGameApp;
class CHumanEntity;
class CStateMachineSrv;

// The application's state-machine service, made and registered when it has
// none yet; null without an application or memory.
CStateMachineSrv* StateMachineService(CGameApp* app);

// The character bundle of `file` through `service`; an empty handle when
// there is no service or the bundle cannot be read.
gutStateMachineRes LoadSkaterBundle(CStateMachineSrv* service, const char* file);

// The visual every figure wears beside its own: its blob shadow on the ice.
constexpr const char* kShadowVisual = "skater/shadow.vis";

// One figure; its object leaves the scene with it.
class CSkaterFigure {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    // The figure of `bundle`, the object named `name` in `group`, wearing
    // the visual file `figure`. With a `mirror` file the object also wears
    // that lighter figure on the same bones, drawn in reflections only, and
    // its own figure only in the scene's view; a mirror figure that cannot
    // be read is reported and the figure shows in both. Null, with the
    // reason in `why`, when the rig's frames or the figure cannot be made;
    // nothing is left in the group then.
    [[nodiscard]] static std::unique_ptr<CSkaterFigure> Make(gfxScnGrp group, gfxManager manager,
                                                             const gutStateMachineRes& bundle, const HStrNS& name,
                                                             const char* figure, const char* mirror, const char*& why);
    ~CSkaterFigure();
    CSkaterFigure(const CSkaterFigure&) = delete;
    CSkaterFigure& operator=(const CSkaterFigure&) = delete;

    // The skater's level over the object.
    ISkaterBody& Body() { return mBody; }
    // The root controller that moves the object by its animation's root
    // motion (kept alive here).
    gfx::IRootController* RootMotion() const { return mRootMotion.GetRootController(); }
    // Its frames carry the bone names ("Puck", "Head").
    gfxScnObj GetObject() const { return mObject; }

private:
    explicit CSkaterFigure(gfxScnObj object);
    static void Remove(gfxScnObj& object);

    gfxScnObj mObject;
    CScnObjBody mBody;
    gfxRootAnimable mRootMotion;
};

// The figures of the skaters on the ice, kept apart from the skaters, which
// hold their levels without owning them.
class CSkaterFigures {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    static constexpr const char* kGroup = "Characters";

    // `machines`: the state-machine service the bundles are read through
    // (not owned; null: no skater is dressed).
    CSkaterFigures(gfxScene scene, gfxManager manager, CStateMachineSrv* machines)
        : mScene(scene), mManager(manager), mMachines(machines)
    {}
    ~CSkaterFigures() { mEntries.clear(); }
    CSkaterFigures(const CSkaterFigures&) = delete;
    CSkaterFigures& operator=(const CSkaterFigures&) = delete;

    // Dresses `skater` as the object `name`: its animation from the bundle
    // file `bundle`, and a level of detail per visual file of `figures`
    // (the finest first), each an object over the rig wearing that figure,
    // the levels after the first named "<name>-LOD<k>"; shown at level 0.
    // With a `mirror` file, reflections show that lighter figure at every
    // level that wears another (CSkaterFigure::Make). False, with one
    // reported line, when the scene, the bundle or the first figure is
    // missing; the skater then plays without them. A later level that cannot
    // be made is reported and the skater keeps the levels before it.
    [[nodiscard]] bool Dress(CHumanEntity& skater, const char* bundle, std::span<const char* const> figures,
                             const char* name, const char* mirror = nullptr);
    // The figures of `skater` leave the scene (the skater must not show
    // them again).
    void Drop(const CHumanEntity* skater);
    // The figure of `skater` at `level`; null when it has no such level.
    [[nodiscard]] CSkaterFigure* Find(const CHumanEntity* skater, unsigned level = 0) const;
    [[nodiscard]] std::size_t Count() const { return mEntries.size(); }

private:
    struct TEntry {
        const CHumanEntity* mSkater = nullptr;
        std::vector<std::unique_ptr<CSkaterFigure>> mLevels;
    };
    gfxScene mScene;
    gfxManager mManager;
    CStateMachineSrv* mMachines = nullptr;
    std::vector<TEntry> mEntries;
};

} // namespace qor
