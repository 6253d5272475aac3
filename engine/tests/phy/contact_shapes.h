#pragma once
// Seeded primitive shapes and a single entry point that runs the contact test
// of any two of them, so property tests can loop over every pair kind.
#include <string>

#include "phy/col/TestContact.h"
#include "phy_fixture.h"

namespace qortest {

enum class EShape { Sphere, Capsule, Box, Halfspace, Plane };

struct TShapeAt {
    EShape kind;
    V3 c;      // centre (sphere, capsule)
    V3 u;      // capsule axis, or plane normal
    float r;   // radius; plane offset
    float L;   // capsule length
    Pose pose; // box
    V3 h;      // box half-extents
};

inline const char* Name(EShape k)
{
    switch (k) {
    case EShape::Sphere: return "sphere";
    case EShape::Capsule: return "capsule";
    case EShape::Box: return "box";
    case EShape::Halfspace: return "halfspace";
    case EShape::Plane: return "plane";
    }
    return "?";
}

inline TShapeAt RandomShape(Rng& rng, EShape kind, const V3& near)
{
    using namespace qor::phy::col::vec;
    TShapeAt s{};
    s.kind = kind;
    s.c = near + rng.Vec(-1.0f, 1.0f);
    s.u = rng.UnitVec();
    s.r = rng.Uniform(0.2f, 0.8f);
    s.L = rng.Uniform(0.2f, 2.0f);
    s.pose = rng.RandomPose(0.0f);
    s.pose(0, 3) = s.c.x;
    s.pose(1, 3) = s.c.y;
    s.pose(2, 3) = s.c.z;
    s.h = rng.Vec(0.2f, 1.0f);
    if (kind == EShape::Halfspace || kind == EShape::Plane)
        s.r = -Dot(s.u, near) + rng.Uniform(-0.8f, 0.8f); // passes near the other body
    return s;
}

// Runs the contact test of (a, b); false with `supported` false when no test
// of that order exists.
inline bool Contact(const TShapeAt& a, const TShapeAt& b, qor::phy::col::TContactManifold& m, bool& supported)
{
    using namespace qor::phy::col;
    supported = true;
    switch (a.kind) {
    case EShape::Sphere:
        switch (b.kind) {
        case EShape::Sphere: return ContactSphereVsSphere(a.c, a.r, b.c, b.r, m);
        case EShape::Capsule: return ContactSphereVsCapsule(a.c, a.r, b.c, b.u, b.r, b.L, m);
        case EShape::Box: return ContactSphereVsBox(a.c, a.r, b.pose, b.h, m, nullptr);
        case EShape::Halfspace: return ContactSphereVsHalfspace(a.c, a.r, b.u, b.r, m);
        case EShape::Plane: return ContactSphereVsPlane(a.c, a.r, b.u, b.r, m);
        }
        break;
    case EShape::Capsule:
        switch (b.kind) {
        case EShape::Capsule: return ContactCapsuleVsCapsule(a.c, a.u, a.r, a.L, b.c, b.u, b.r, b.L, m);
        case EShape::Box: return ContactCapsuleVsBox(a.c, a.u, a.r, a.L, b.pose, b.h, m, nullptr);
        case EShape::Halfspace: return ContactCapsuleVsHalfspace(a.c, a.u, a.r, a.L, b.u, b.r, m);
        case EShape::Plane: return ContactCapsuleVsPlane(a.c, a.u, a.r, a.L, b.u, b.r, m);
        default: break;
        }
        break;
    case EShape::Box:
        switch (b.kind) {
        case EShape::Box: return ContactBoxVsBox(a.pose, a.h, b.pose, b.h, m, nullptr);
        case EShape::Halfspace: return ContactBoxVsHalfspace(a.pose, a.h, b.u, b.r, m);
        case EShape::Plane: return ContactBoxVsPlane(a.pose, a.h, b.u, b.r, m);
        default: break;
        }
        break;
    default: break;
    }
    supported = false;
    return false;
}

} // namespace qortest
