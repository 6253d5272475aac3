// The physics and character-controller back end this runtime runs with:
// none. Every operation a physics engine would offer exists and answers,
// but does nothing: the rig has no parts, the scene never reports a hit or
// a time step, and the controller asks for nothing. The network calls these
// where a physics rig or a character controller would be told about the
// frame.
#pragma once

#include "QVVector3.h"

#include <cstddef>
#include <cstdint>

namespace KX {

class AnimRigDef;
struct AnimToPhysicsMap;

// A physics rig definition with no parts.
class PhysicsRigDef {
public:
    [[nodiscard]] bool locate() { return true; }
    [[nodiscard]] bool dislocate() { return true; }
    uint32_t getNumParts() const { return 0; }
    const char* getPartName(int32_t) const { return nullptr; }
};

// A 3 x 4 transform: three axis rows and a translation, each padded to four
// floats.
struct PhysicsMatrix {
    QVP::Vector3 m_rows[4];
    static PhysicsMatrix identity()
    {
        return {
            {QVP::Vector3(1, 0, 0, 0), QVP::Vector3(0, 1, 0, 0), QVP::Vector3(0, 0, 1, 0), QVP::Vector3(0, 0, 0, 0)}};
    }
};

class CharacterController {
public:
    // A signed ground-contact time, first so a host's controller can share
    // the layout; zero for a controller that never touches ground.
    float m_groundContactTime = 0.0f;
    PhysicsMatrix m_worldTransform = PhysicsMatrix::identity();

    void resetRequestedCharacterControllerProperties() {}
    void applyRequestedCharacterControllerProperties(float, float) {}
    void getRequestedCharacterControllerProperties(float& a, float& b) const
    {
        a = 1.0f;
        b = 1.0f;
    }
    // Row 0 to 2 the axes X, Y, Z, row 3 the translation.
    QVP::Vector3 getWorldAxis(uint32_t row) const { return m_worldTransform.m_rows[row < 4 ? row : 3]; }
};

class PhysicsRig {
public:
    void addReference() {}
    void removeReference(bool) {}
    bool isReferenced() const { return false; }
    void setKinematicPos(const QVP::Vector3&) {}
    void setRootControlledByPhysics(bool) {}
    bool getRootControlledByPhysics() const { return false; }
    void setRig(const AnimRigDef*, const void* /*physics rig definition*/) {}
    void setActiveAnimToPhysicsMap(const void* /*animation-to-physics map*/) {}
    const PhysicsRigDef* getPhysicsRigDef() const { return nullptr; }
    uint32_t getNumJoints() const { return 0; }
    uint32_t getNumParts() const { return 0; }
    uint32_t getHipPartIndex() const { return 0; }
    // The given matrix, or identity without one.
    PhysicsMatrix getRoot(const PhysicsMatrix* worldRoot, float) const
    {
        return worldRoot ? *worldRoot : PhysicsMatrix::identity();
    }
    const void* getPhysicsScene() const { return nullptr; }
};

class PhysicsScene {
public:
    virtual ~PhysicsScene() = default;
    virtual float getNextPhysicsTimeStep() const { return 0.0f; }
    virtual float getLastPhysicsTimeStep() const = 0;
    // No hit, ever: the out-arguments stay as they were.
    bool castRay(const QVP::Vector3& /*start*/, const QVP::Vector3& /*ray*/, const PhysicsRig*,
                 const CharacterController*, float& /*hitDistance*/, QVP::Vector3& /*hitPosition*/,
                 QVP::Vector3& /*hitNormal*/) const
    {
        return false;
    }
};

class PhysicsSceneNull : public PhysicsScene {
public:
    float getNextPhysicsTimeStep() const override { return 0.0f; }
    float getLastPhysicsTimeStep() const override { return 0.0f; }
};

// A bone name made comparable with physics part names, into out (capacity
// bytes, at least 1): letters, digits, ':', '_', '[' and ']' are kept, ' '
// and '.' become '_', anything else is dropped. Never writes past capacity:
// a longer result is cut and still ends with a zero byte. The length
// written, without the zero.
size_t cleanPhysicsBoneName(const char* name, char* out, size_t capacity);

// Fills the map from the rig's bone names and the definition's part names
// (the first part whose name equals a bone's cleaned name takes it), then
// the bones filter. With the null back end no bone finds a part.
void buildAnimToPhysicsMapToRig(AnimToPhysicsMap& map, const AnimRigDef* rig, const PhysicsRigDef* physicsRigDef);

} // namespace KX
