#pragma once
// Where the particle effects live: the scene services the particle manager
// uses, behind one narrow interface so that the manager's bookkeeping runs
// without a graphics context. CSceneParticleStage is the engine's scene.

#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnObj.h"
#include "gfx/root/gfxAPI.h"
#include "numeric/vector.h"
#include "res/resFileId.h"
#include "vyn/strings/HashString.h"

namespace qor {

class IParticleStage {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    virtual ~IParticleStage() = default;
    // The global position of the target's frame ((0, 0, 0) for an empty handle).
    virtual GVec3<float> GetPosition(const gfxScnObj& target) = 0;
    // A new effect object named `name` from the visual resource of `file`, in
    // the scene group "Particles" (created and added to the scene when
    // missing); an empty handle when it cannot be made.
    virtual gfxScnObj CreateEffect(const HStrNS& name, const resFileId& file) = 0;
    // Links the effect's frame under the target's, so it follows the target.
    virtual void Attach(const gfxScnObj& target, const gfxScnObj& effect) = 0;
    // Sets the effect's global position.
    virtual void Place(const gfxScnObj& effect, const GVec3<float>& position) = 0;
    // Releases the effect from its parent group.
    virtual void Release(const gfxScnObj& effect) = 0;
    // Takes the group "Particles" out of the scene.
    virtual void RemoveGroup() = 0;
};

// The engine's scene and graphics manager (handles; empty ones do nothing).
class CSceneParticleStage final : public IParticleStage {
public:
    CSceneParticleStage(const gfxScene& scene, const gfxManager& manager) : mScene(scene), mManager(manager) {}

    GVec3<float> GetPosition(const gfxScnObj& target) override;
    gfxScnObj CreateEffect(const HStrNS& name, const resFileId& file) override;
    void Attach(const gfxScnObj& target, const gfxScnObj& effect) override;
    void Place(const gfxScnObj& effect, const GVec3<float>& position) override;
    void Release(const gfxScnObj& effect) override;
    void RemoveGroup() override;

private:
    gfxScene mScene;
    gfxManager mManager;
};

} // namespace qor
