#include "game/entities/SkaterFigure.h"

#include <cstring>
#include <string>

#include "game/Report.h"
#include "game/entities/HumanEntity.h"
#include "game/entities/StateMachineAnimation.h"
#include "gfx/api/CScnObj.h"
#include "gut/app/GameApp.h"
#include "gut/app/services/StateMachineSrv.h"
#include "res/resFileId.h"
#include "vyn/io/FileId.h"

namespace qor {

CStateMachineSrv* StateMachineService(CGameApp* app)
{
    if (!app) return nullptr;
    if (auto* service = app->GetService<CStateMachineSrv>()) return service;
    // Over the state-machine manager the application made for the engine.
    CStateMachineSrv* made = CStateMachineSrv::CreateKalvexSrv(app->GetStateMachines());
    if (made) app->RegisterService(made);
    return made;
}

gutStateMachineRes LoadSkaterBundle(CStateMachineSrv* service, const char* file)
{
    gutStateMachineRes res;
    if (service) service->GetRes(res, vyn::io::CFileId(file));
    return res;
}

std::unique_ptr<CSkaterFigure> CSkaterFigure::Make(gfxScnGrp group, gfxManager manager,
                                                   const gutStateMachineRes& bundle, const HStrNS& name,
                                                   const char* figure, const char* mirror, const char*& why)
{
    why = nullptr;
    if (!group.IsOk()) {
        why = "no scene group";
        return nullptr;
    }
    gfxScnObj object;
    gutStateMachineRes rig = bundle;
    rig.CreateDbgObjFromRes(name, object, group);
    if (!object.IsOk() || !object.Get()->GetNode() || !object.Get()->GetNode()->GetFirstChild()) {
        Remove(object);
        why = "the frames of its rig could not be made";
        return nullptr;
    }
    const gfxVisual visual = manager.CreateVisual(resFileId(figure));
    const HStrNS figureId(kFigureVisualId);
    if (!object.AddVisual(figureId, visual)) {
        Remove(object);
        why = "its figure could not be read";
        return nullptr;
    }
    // The reflections in the ice are faint: the lighter figure, posed by the
    // same bones, draws them at a fraction of the fine one's triangles.
    if (mirror) {
        const HStrNS mirrorId(kMirrorVisualId);
        if (object.AddVisual(mirrorId, manager.CreateVisual(resFileId(mirror)))) {
            (void)object.SetVisualViews(figureId, gfx::kViewScene);
            (void)object.SetVisualViews(mirrorId, gfx::kViewMirror);
        } else {
            ReportPlayProblem("skater: its mirror figure %s could not be read; the ice shows its figure", mirror);
        }
    }
    // The soft patch on the ice under the figure: it moves and turns with
    // the object. A skater without it still plays; the loss is reported.
    if (!object.AddVisual(HStrNS("shadow"), manager.CreateVisual(resFileId(kShadowVisual))))
        ReportPlayProblem("skater: its shadow %s could not be read; it skates without one", kShadowVisual);
    return std::unique_ptr<CSkaterFigure>(new CSkaterFigure(object));
}

CSkaterFigure::CSkaterFigure(gfxScnObj object)
    : mObject(object), mBody(object), mRootMotion(gfxRootAnimable::CreateRootController())
{}

void CSkaterFigure::Remove(gfxScnObj& object)
{
    if (!object.IsOk()) return;
    object.SetAnimController(nullptr);
    object.SetRootController(nullptr);
    if (gfxScnGrp group = object.GetParentGroup(); group.IsOk()) group.ReleaseObject(object);
    object.GetFrame().UnLink();
    object = gfxScnObj();
}

CSkaterFigure::~CSkaterFigure()
{
    // Whatever is linked below the figure (a puck on the stick) is the
    // owner's to take off first.
    Remove(mObject);
}

bool CSkaterFigures::Dress(CHumanEntity& skater, const char* bundle, std::span<const char* const> figures,
                           const char* name, const char* mirror)
{
    if (!mScene.IsOk() || figures.empty()) return false;
    // A skater is dressed once: its levels are not taken back.
    if (Find(&skater)) return true;
    const gutStateMachineRes res = LoadSkaterBundle(mMachines, bundle);
    if (!res.IsValid()) {
        ReportPlayProblem("skater %s: the bundle %s could not be read; it plays undressed", name, bundle);
        return false;
    }
    const HStrNS groupName(kGroup);
    gfxScnGrp group = mScene.FindGroup(groupName);
    if (!group.IsOk()) group = mScene.CreateGroup(groupName, res::CResRef(), true);
    TEntry entry{&skater, {}};
    for (std::size_t level = 0; level < figures.size(); ++level) {
        const std::string objectName =
            level == 0 ? std::string(name) : std::string(name) + "-LOD" + std::to_string(level);
        const char* why = nullptr;
        std::unique_ptr<CSkaterFigure> made =
            CSkaterFigure::Make(group, mManager, res, HStrNS(objectName.c_str()), figures[level],
                                mirror && std::strcmp(mirror, figures[level]) != 0 ? mirror : nullptr, why);
        if (!made) {
            if (level == 0) {
                ReportPlayProblem("skater %s: %s (%s); it plays undressed", name, why ? why : "no figure", figures[0]);
                return false;
            }
            ReportPlayProblem("skater %s: level %zu: %s (%s); it keeps %zu levels", name, level,
                              why ? why : "no figure", figures[level], level);
            break;
        }
        entry.mLevels.push_back(std::move(made));
    }
    // The rig and the figures are in metres, as the rink is. One animation
    // and one root motion serve every level: the skater moves them to the
    // level it shows.
    skater.LoadAnimations(std::make_unique<CStateMachineAnimation>(gutStateMachine(res), 1.0f),
                          entry.mLevels[0]->RootMotion());
    for (const std::unique_ptr<CSkaterFigure>& level : entry.mLevels) skater.AddLOD(&level->Body());
    skater.SetCurrentLOD(0);
    mEntries.push_back(std::move(entry));
    return true;
}

void CSkaterFigures::Drop(const CHumanEntity* skater)
{
    for (auto it = mEntries.begin(); it != mEntries.end(); ++it)
        if (it->mSkater == skater) {
            mEntries.erase(it);
            return;
        }
}

CSkaterFigure* CSkaterFigures::Find(const CHumanEntity* skater, unsigned level) const
{
    for (const TEntry& e : mEntries)
        if (e.mSkater == skater) return level < e.mLevels.size() ? e.mLevels[level].get() : nullptr;
    return nullptr;
}

} // namespace qor
