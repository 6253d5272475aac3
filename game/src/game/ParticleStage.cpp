/*
 * Carries out the effect calls on the engine's scene. Effects are created in one shared group,
 * which is looked up by its identifier whenever it is needed, so no handle to it is kept here.
 * Empty handles are passed over.
 */
#include "game/ParticleStage.h"

#include "GIDs/GameGID.h"

namespace qor {

GVec3<float> CSceneParticleStage::GetPosition(const gfxScnObj& target)
{
    GVec3<float> p(0, 0, 0);
    if (target.IsOk()) target.GetFrame().GetPos(p);
    return p;
}

gfxScnObj CSceneParticleStage::CreateEffect(const HStrNS& name, const resFileId& file)
{
    gfxScnGrp group = mScene.FindGroup(gid_Particles);
    if (!group.IsOk()) group = mScene.CreateGroup(gid_Particles, res::CResRef(), true);
    // The empty handle still enters the manager's list and ages there; the calls below ignore it.
    if (!group.IsOk()) return gfxScnObj();
    return group.CreateObject(name, mManager.GetDesc(file), false);
}

void CSceneParticleStage::Attach(const gfxScnObj& target, const gfxScnObj& effect)
{
    if (target.IsOk() && effect.IsOk()) (void)target.GetFrame().Link(effect.GetFrame());
}

void CSceneParticleStage::Place(const gfxScnObj& effect, const GVec3<float>& position)
{
    if (effect.IsOk()) effect.GetFrame().SetPos(position);
}

void CSceneParticleStage::Release(const gfxScnObj& effect)
{
    if (!effect.IsOk()) return;
    // The group is asked of the effect itself, so no lookup by identifier is needed.
    gfxScnGrp parent = effect.GetParentGroup();
    if (parent.IsOk()) parent.ReleaseObject(effect);
}

void CSceneParticleStage::RemoveGroup()
{
    gfxScnGrp group = mScene.FindGroup(gid_Particles);
    if (group.IsOk()) group.RemoveFromScene();
}

} // namespace qor
