// Every primitive pair at seeded poses keeps the manifold's conventions.
#include <gtest/gtest.h>

#include <cmath>

#include "contact_shapes.h"
#include "phy/col/BoxVoronoi.h"

namespace {
namespace contact_conventions_test {

using namespace qor::phy::col;
using namespace qor::phy::col::vec;
using namespace qortest;

namespace {

unsigned MaxPoints(EShape a, EShape b)
{
    if (a == EShape::Box && b == EShape::Box) return 12;
    if (a == EShape::Box) return 4;
    return 2;
}

// How far pointB may stray from pointA + depth * normal: exact where a point
// comes from one closest point and a distance, loose where its two ends are
// built apart (box edges, padded box-box depths, capsule-box shared depths).
float Slack(EShape a, EShape b)
{
    if (a == EShape::Box && b == EShape::Box) return 0.05f;
    if (b == EShape::Box) return 0.02f;
    return 1e-4f;
}

} // namespace

TEST(ContactConventions, EveryPairAtSeededPoses)
{
    const EShape kinds[] = {EShape::Sphere, EShape::Capsule, EShape::Box, EShape::Halfspace, EShape::Plane};
    Rng rng(1234);
    for (EShape ka : kinds) {
        for (EShape kb : kinds) {
            unsigned touching = 0, tried = 0;
            for (int i = 0; i < 400; ++i) {
                const TShapeAt a = RandomShape(rng, ka, {0, 0, 0});
                const TShapeAt b = RandomShape(rng, kb, a.c);
                TContactManifold m{};
                bool supported = false;
                const bool hit = Contact(a, b, m, supported);
                if (!supported) break;
                ++tried;
                if (!hit) continue;
                ++touching;
                const std::string what = std::string(Name(ka)) + " vs " + Name(kb) + " #" + std::to_string(i);
                ASSERT_NEAR(Length(m.mNormal), 1.0f, 1e-4f) << what;
                ASSERT_GE(m.mNumPoints, 1u) << what;
                ASSERT_LE(m.mNumPoints, MaxPoints(ka, kb)) << what;
                ASSERT_TRUE(std::isfinite(m.mDepth)) << what;
                for (unsigned p = 0; p < m.mNumPoints; ++p) {
                    const TContactPoint& cp = m.mPoints[p];
                    EXPECT_EQ(cp.mNormal, m.mNormal) << what;
                    if (ka == EShape::Box && kb == EShape::Box) {
                        // A box corner moves to the other box's face along that
                        // box's axis, which leans off the normal: the ends lie a
                        // depth apart, on the normal's side.
                        EXPECT_NEAR(Length(cp.mPointB - cp.mPointA), cp.mDepth, Slack(ka, kb)) << what;
                        EXPECT_GE(Dot(cp.mPointB - cp.mPointA, cp.mNormal), -Slack(ka, kb)) << what;
                    } else {
                        EXPECT_TRUE(Near(cp.mPointB, cp.mPointA + cp.mDepth * cp.mNormal, Slack(ka, kb)))
                            << what << " point " << p;
                    }
                    EXPECT_LE(cp.mDepth, m.mDepth + Slack(ka, kb)) << what;
                    EXPECT_GE(cp.mDepth, -1e-5f) << what;
                }
            }
            if (tried > 0)
                EXPECT_GT(touching, tried / 10) << Name(ka) << " vs " << Name(kb) << ": poses too far apart to test";
        }
    }
}

TEST(ContactConventions, ReversedPairMirrors)
{
    const EShape kinds[] = {EShape::Sphere, EShape::Capsule, EShape::Box};
    Rng rng(99);
    for (EShape k : kinds) {
        for (int i = 0; i < 300; ++i) {
            const TShapeAt a = RandomShape(rng, k, {0, 0, 0});
            const TShapeAt b = RandomShape(rng, k, a.c);
            TContactManifold ab{}, ba{};
            bool supported = false;
            const bool hitAB = Contact(a, b, ab, supported);
            const bool hitBA = Contact(b, a, ba, supported);
            const std::string what = std::string(Name(k)) + " #" + std::to_string(i);
            ASSERT_EQ(hitAB, hitBA) << what;
            if (!hitAB) continue;
            // Near-touching centres leave the normal to rounding: agree to 1e-3.
            EXPECT_TRUE(Near(ab.mNormal, -ba.mNormal, 1e-3f)) << what;
            EXPECT_NEAR(ab.mDepth, ba.mDepth, 1e-4f) << what;
            ASSERT_EQ(ab.mNumPoints, ba.mNumPoints) << what;
            // The same contacts with their ends exchanged, in any order.
            for (unsigned p = 0; p < ab.mNumPoints; ++p) {
                bool found = false;
                for (unsigned q = 0; q < ba.mNumPoints && !found; ++q)
                    found = Near(ab.mPoints[p].mPointA, ba.mPoints[q].mPointB, 1e-3f) &&
                            Near(ab.mPoints[p].mPointB, ba.mPoints[q].mPointA, 1e-3f);
                EXPECT_TRUE(found) << what << " point " << p;
            }
        }
    }
}

} // namespace contact_conventions_test
} // namespace
