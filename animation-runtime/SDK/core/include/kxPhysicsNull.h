// The physics and character-controller back end this runtime runs with:
// none. The network calls these at the points where a physics rig or a
// character controller would be told about the frame; here they do nothing,
// and the physics scene reports no time step.
#pragma once

namespace KX {

class AnimRigDef;

class CharacterController {
public:
    void resetRequestedCharacterControllerProperties() {}
};

class PhysicsRig {
public:
    void setRootControlledByPhysics(bool) {}
    void setRig(const AnimRigDef*, const void* /*physics rig definition*/) {}
    void setActiveAnimToPhysicsMap(const void* /*animation-to-physics map*/) {}
};

class PhysicsScene {
public:
    virtual ~PhysicsScene() = default;
    virtual float getLastPhysicsTimeStep() const = 0;
};

class PhysicsSceneNull : public PhysicsScene {
public:
    float getLastPhysicsTimeStep() const override { return 0.0f; }
};

} // namespace KX
