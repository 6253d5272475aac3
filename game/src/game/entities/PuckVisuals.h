#pragma once
// The puck's scene object in the engine's scene: created in the group
// "Characters" from "graphics/player/vrel_puck_lod_2500.grp".
#include <memory>

#include "game/entities/PuckBody.h"
#include "gfx/api/gfxScene.h"
#include "gfx/root/gfxAPI.h"

namespace qor {

class CPuck;

// IPuckBody over one scene object; the object is released with it.
class CScnObjPuckBody final : public IPuckBody {
public:
    explicit CScnObjPuckBody(gfxScnObj object) : mObject(object) {}
    ~CScnObjPuckBody() override;
    void SetEnabled(bool enabled) override { mObject.SetEnabled(enabled, true); }
    GVec3<float> GetWorldPos() const override;
    void SetFramePos(const GVec3<float>& pos) override { mObject.GetFrame().SetPos(pos); }
    void AttachToStick(ISkaterBody* carrier) override;
    void Release(ISkaterBody* carrier, gfx::IRootController* root) override;
    GVec3<float> StickPos(const ISkaterBody* carrier, GVec3<float> fallback) const override;

private:
    gfxScnObj mObject;
};

// Makes the puck's scene object and gives it to `puck`; false (nothing
// changed) when the scene or the description is missing.
[[nodiscard]] bool LoadPuckVisuals(CPuck& puck, gfxScene scene, gfxManager manager);

} // namespace qor
