#include "gfx/visuals/CParticle.h"

namespace qor::gfx {

void CParticle::Init(const float& gravityStep)
{
    mAge = 0.f;
    mRotation = 0.f;
    mGravitySpeed = 0.f;
    mGravityStep = &gravityStep;
}

void CParticle::Update(float dt)
{
    mAge += dt;
    if (mAge > mLifetime)
        return;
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
    // Gravity is an acceleration: the step adds gravity x dt to the speed.
    // Adding the accumulated gravity speed here instead would integrate it a
    // second time and make particles fall ever faster than gravity allows.
    mVelocity.z += a * mDirection.z + g;

    mPosition.x += dt * mVelocity.x;
    mPosition.y += dt * mVelocity.y;
    mPosition.z += dt * mVelocity.z;
    mRotation += dt * mRotationSpeed.GetCurrent();
}

bool SortOldFirst(const CParticle* a, const CParticle* b) { return a->mAge > b->mAge; }
bool SortNewFirst(const CParticle* a, const CParticle* b) { return a->mAge < b->mAge; }

} // namespace qor::gfx
