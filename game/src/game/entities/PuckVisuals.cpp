/*
 * Gives the puck its object in the scene and hangs it on the stick or sets it free.
 * LoadPuckVisuals creates the object and hands it to the puck wrapped in a CScnObjPuckBody, which
 * then carries out the puck's requests. On the stick the frame follows its parent and has no root
 * controller; released, it keeps its world place and follows the controller it is given.
 */
#include "game/entities/PuckVisuals.h"

#include "game/entities/Puck.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// A null carrier gives an empty frame, so callers need only the one IsOk test.
gfxScnFrame StickFrame(const ISkaterBody* carrier)
{
    const HStrNS sPuck("Puck");
    return carrier ? carrier->GetObject().GetFrame().FindChild(sPuck, false) : gfxScnFrame();
}

} // namespace

CScnObjPuckBody::~CScnObjPuckBody()
{
    if (!mObject.IsOk()) return;
    // The frame may still hang under a skater's stick, so it is unlinked before the handle is
    // dropped.
    mObject.GetFrame().UnLink();
    mObject = gfxScnObj();
}

GVec3<float> CScnObjPuckBody::GetWorldPos() const
{
    GVec3<float> p(0.0f, 0.0f, 0.0f);
    mObject.GetFrame().GetPos(p);
    return p;
}

void CScnObjPuckBody::AttachToStick(ISkaterBody* carrier)
{
    gfxScnFrame stick = StickFrame(carrier);
    if (!stick.IsOk()) return;
    gfxScnFrame frame = mObject.GetFrame();
    // A failed link returns before the root controller is removed, so the object goes on moving as
    // it did.
    if (!stick.Link(frame)) return;
    mObject.SetRootController(nullptr);
    frame.SetLocalPos(GVec3<float>(0.0f, 0.0f, 0.0f));
    // 0.707 is the sine and cosine of 45 degrees, half the angle, so this is a quarter turn about
    // x.
    frame.SetLocalRot(TQuatF(0.707f, 0.0f, 0.0f, 0.707f));
}

void CScnObjPuckBody::Release(ISkaterBody* carrier, gfx::IRootController* root)
{
    gfxScnFrame frame = mObject.GetFrame();
    GVec3<float> p(0.0f, 0.0f, 0.0f);
    TQuatF q(0.0f, 0.0f, 0.0f, 1.0f);
    // The world place and rotation are read before unlinking and written back after it, since the
    // local ones lose their meaning without the parent.
    frame.GetPos(p);
    frame.GetRot(q);
    frame.UnLink();
    frame.SetPos(p);
    frame.SetRot(q);
    if (carrier) {
        gfxScnGrp group = carrier->GetObject().GetParentGroup();
        if (group.IsOk()) (void)group.AddObject(mObject);
    }
    mObject.SetRootController(root);
}

GVec3<float> CScnObjPuckBody::StickPos(const ISkaterBody* carrier, GVec3<float> fallback) const
{
    const gfxScnFrame stick = StickFrame(carrier);
    if (!stick.IsOk()) return fallback;
    GVec3<float> p = fallback;
    stick.GetPos(p);
    return p;
}

bool LoadPuckVisuals(CPuck& puck, gfxScene scene, gfxManager manager)
{
    if (!scene.IsOk()) return false;
    const HStrNS sGroup("Characters");
    const HStrNS sName("Puck");
    gfxScnGrp group = scene.FindGroup(sGroup);
    if (!group.IsOk()) group = scene.CreateGroup(sGroup, res::CResRef(), true);
    const res::CResRef desc = manager.GetDesc(resFileId("graphics/player/vrel_puck_lod_2500.grp"));
    if (desc.IsEmpty() || !group.IsOk()) return false;
    gfxScnObj object = group.CreateObject(sName, desc, false);
    if (!object.IsOk()) return false;
    puck.SetBody(std::make_unique<CScnObjPuckBody>(object));
    // SetBody has just replaced the interpolator, so its place and its controller must be set up
    // after that call.
    puck.mRootInterp.SetPos(puck.mPos, 0);
    object.SetRootController(puck.mRootInterp.GetRootController());
    return true;
}

} // namespace qor
