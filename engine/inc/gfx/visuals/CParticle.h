#pragma once
// One particle of a particle system: a plain record that its list allocates
// once per slot and reuses for every particle emitted into that slot.
//
// Main thread only.

#include "gfx/visuals/CInterpolableProperty.h"
#include "numeric/vector.h"

namespace qor::gfx {

class CParticle {
public:
    // Age, rotation and gravity speed become 0; the particle reads the
    // list's gravity step (gravity x the time step of the current update)
    // through gravityStep, which must outlive it.
    void Init(const float& gravityStep);

    // Ages the particle by dt; once it is past its lifetime nothing else
    // changes (the list then removes it). Otherwise interpolates its values,
    // integrates its acceleration along its direction and gravity along the
    // third axis, each once per step, then moves and rolls it.
    void Update(float dt);

    bool IsExpired() const { return mAge > mLifetime; }

    float mLifetime = 0.f;
    float mAge = 0.f;
    GVec3<float> mPosition{0.f, 0.f, 0.f};
    GVec3<float> mDirection{0.f, 0.f, 0.f};
    GVec3<float> mVelocity{0.f, 0.f, 0.f};
    float mRotation = 0.f;
    CInterpolableProperty<float> mSize;
    CInterpolableProperty<GVec3<float>> mColor;
    CInterpolableProperty<float> mAlpha;
    CInterpolableProperty<float> mAcceleration;
    CInterpolableProperty<float> mRotationSpeed;
    // The speed gravity has given the particle so far along the third axis.
    float mGravitySpeed = 0.f;
    const float* mGravityStep = nullptr;
};

// Orders for the list's sort: oldest first, newest first.
bool SortOldFirst(const CParticle* a, const CParticle* b);
bool SortNewFirst(const CParticle* a, const CParticle* b);

} // namespace qor::gfx
