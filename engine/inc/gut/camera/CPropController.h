#pragma once
// A damped follower: pulls the engine's camera towards a target position and
// rotation with bounded acceleration and speed. Not one of the interface
// controllers: its owner calls Update itself.
#include "numeric/quaternion.h"
#include "numeric/vector.h"

namespace qor {

class CEngine;

class CPropController {
public:
    // Stores the engine; true when it is non-null.
    [[nodiscard]] bool Init(CEngine* engine);
    // Moves the camera by elapsedMs (nothing before a successful Init).
    void Update(unsigned int elapsedMs);

    // One step of the position towards the target (dt in seconds).
    void UpdatePos(GVec3<float>& position, float dt);
    // One step of the rotation towards the target (dt in seconds). A rotation
    // within 0.01 of the target (or of its negation) is left as it is, and
    // so is the angular velocity.
    void UpdateRot(numeric::TQuaternion<float>& rotation, float dt);

    const GVec3<float>& GetLinearVelocity() const { return mLinearVelocity; }
    const GVec3<float>& GetAngularVelocity() const { return mAngularVelocity; }
    const GVec3<float>& GetTargetPosition() const { return mTargetPosition; }
    const numeric::TQuaternion<float>& GetTargetRotation() const { return mTargetRotation; }

protected:
    CEngine* mEngine = nullptr;
    GVec3<float> mTargetPosition{0.0f, 0.0f, 0.0f};
    numeric::TQuaternion<float> mTargetRotation{0.0f, 0.0f, 0.0f, 1.0f};
    GVec3<float> mLinearVelocity{0.0f, 0.0f, 0.0f};
    GVec3<float> mAngularVelocity{0.0f, 0.0f, 0.0f};
    float mPositionGain = 4.0f;
    float mMaxLinearAcceleration = 100.0f;
    float mMaxLinearSpeed = 10.0f;
    float mRotationGain = 2.0f;
    float mMaxAngularAcceleration = 50.0f;
    float mMaxAngularSpeed = 5.0f;
};

} // namespace qor
