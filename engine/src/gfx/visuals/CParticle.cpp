/*
 * Resets a particle's running state, keeping the gravity step by address so that it must outlive
 * the particle, and compares ages.
 */
#include "gfx/visuals/CParticle.h"

namespace qor::gfx {

void CParticle::Init(const float& gravityStep)
{
    mAge = 0.f;
    mRotation = 0.f;
    mGravitySpeed = 0.f;
    mGravityStep = &gravityStep;
}

bool SortOldFirst(const CParticle* a, const CParticle* b) { return a->mAge > b->mAge; }
bool SortNewFirst(const CParticle* a, const CParticle* b) { return a->mAge < b->mAge; }

} // namespace qor::gfx
