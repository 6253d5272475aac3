/*
 * Lets a deeper contact take the place of the shallowest one, and swaps the roles of the two
 * bodies in a manifold.
 */
#include "phy/col/ContactManifold.h"

#include "phy/col/ColVec.h"

namespace qor::phy::col {

bool TContactManifold::ReplaceShallowest(const TContactPoint& p)
{
    unsigned shallowest = 0;
    // Reads all kMaxPoints entries whatever mNumPoints says, so the manifold must be full.
    for (unsigned i = 1; i < kMaxPoints; ++i)
        if (mPoints[i].mDepth < mPoints[shallowest].mDepth) shallowest = i;
    // A point of equal depth is turned away, so ties keep the old one.
    if (!(p.mDepth > mPoints[shallowest].mDepth)) return false;
    mPoints[shallowest] = p;
    return true;
}

void TContactManifold::Reverse()
{
    using vec::operator-;
    mNormal = -mNormal;
    for (unsigned i = 0; i < mNumPoints && i < kMaxPoints; ++i) {
        TContactPoint& p = mPoints[i];
        p.mNormal = -p.mNormal;
        const GVec3<float> a = p.mPointA;
        p.mPointA = p.mPointB;
        p.mPointB = a;
    }
}

} // namespace qor::phy::col
