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
    // Inline: the list steps every particle with it.
    [[gnu::always_inline]] void Update(float dt)
    {
        mAge += dt;
        if (mAge > mLifetime) return;
        mSize.Interpolate(mAge);
        mColor.Interpolate(mAge);
        mAlpha.Interpolate(mAge);
        mAcceleration.Interpolate(mAge);
        mRotationSpeed.Interpolate(mAge);

        const float a = mAcceleration.GetCurrent() * dt;
        const float g = mGravityStep ? *mGravityStep : 0.f;
        mGravitySpeed += g;
        mVelocity.x += a * mDirection.x;
        mVelocity.y += a * mDirection.y;
        // Gravity is an acceleration: the step adds gravity x dt to the
        // speed. Adding the accumulated gravity speed here instead would
        // integrate it a second time and make particles fall ever faster
        // than gravity allows.
        mVelocity.z += a * mDirection.z + g;

        mPosition.x += dt * mVelocity.x;
        mPosition.y += dt * mVelocity.y;
        mPosition.z += dt * mVelocity.z;
        mRotation += dt * mRotationSpeed.GetCurrent();
    }

    bool IsExpired() const { return mAge > mLifetime; }

    // What a quad build reads lies together at the front (position,
    // rotation and the current size, alpha and colour, 100 bytes); a step
    // reads the whole record.
    GVec3<float> mPosition{0.f, 0.f, 0.f};
    float mRotation = 0.f;
    CInterpolableProperty<float> mSize;
    CInterpolableProperty<float> mAlpha;
    CInterpolableProperty<GVec3<float>> mColor;
    float mAge = 0.f;
    float mLifetime = 0.f;
    GVec3<float> mVelocity{0.f, 0.f, 0.f};
    GVec3<float> mDirection{0.f, 0.f, 0.f};
    // The speed gravity has given the particle so far along the third axis.
    float mGravitySpeed = 0.f;
    const float* mGravityStep = nullptr;
    CInterpolableProperty<float> mAcceleration;
    CInterpolableProperty<float> mRotationSpeed;
};

// Orders for the list's sort: oldest first, newest first.
bool SortOldFirst(const CParticle* a, const CParticle* b);
bool SortNewFirst(const CParticle* a, const CParticle* b);

} // namespace qor::gfx
