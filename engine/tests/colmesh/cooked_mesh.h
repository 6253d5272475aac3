#pragma once
// A cooked triangle list loaded as a descriptor, the way a game loads one.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "PhyCook.h"
#include "phy/col/TriMeshDescriptor.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"

namespace qortest {

struct TCookedMesh {
    qor::res::CUnmanagedRes mRes;
    qor::phy::CTriMesh_Descriptor mDesc;

    explicit TCookedMesh(const qor::tools::phycook::TTriangleList& list)
    {
        std::string error;
        EXPECT_TRUE(qor::tools::phycook::CookResource(list, {}, mRes, error)) << error;
        const qor::res::CResLock root(&mRes);
        EXPECT_TRUE(mDesc.Init(root(qor::res::CResLock::HStrNS("phyMesh_Descriptor")), nullptr))
            << (mDesc.GetError() ? mDesc.GetError() : "");
    }
};

// A rigid pose: a rotation by |axisAngle| radians about its direction, then p.
inline qor::GMat3x4<float> AxisAnglePose(const qor::GVec3<float>& axisAngle, const qor::GVec3<float>& p)
{
    const float angle = std::sqrt(axisAngle.x * axisAngle.x + axisAngle.y * axisAngle.y + axisAngle.z * axisAngle.z);
    const qor::GVec3<float> k = angle > 0
                                    ? qor::GVec3<float>{axisAngle.x / angle, axisAngle.y / angle, axisAngle.z / angle}
                                    : qor::GVec3<float>{0, 0, 1};
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const float r[3][3] = {{t * k.x * k.x + c, t * k.x * k.y - s * k.z, t * k.x * k.z + s * k.y},
                           {t * k.x * k.y + s * k.z, t * k.y * k.y + c, t * k.y * k.z - s * k.x},
                           {t * k.x * k.z - s * k.y, t * k.y * k.z + s * k.x, t * k.z * k.z + c}};
    qor::GMat3x4<float> m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m(i, j) = r[i][j];
    m(0, 3) = p.x;
    m(1, 3) = p.y;
    m(2, 3) = p.z;
    return m;
}

// Seeded pose pairs for two meshes: A turned at random about `base`, B
// turned at random and set off from it in a random direction by a distance
// drawn from [minReach, maxReach).
struct TPosePairs {
    TPosePairs(float minReach, float maxReach) : mReach(minReach, maxReach) {}

    void Next(std::mt19937& rng, const qor::GVec3<float>& base, qor::GMat3x4<float>& MA, qor::GMat3x4<float>& MB)
    {
        qor::GVec3<float> dir{mNormal(rng), mNormal(rng), mNormal(rng)};
        const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
        const float s = mReach(rng) / len;
        MA = AxisAnglePose({mAngle(rng), mAngle(rng), mAngle(rng)}, base);
        MB = AxisAnglePose({mAngle(rng), mAngle(rng), mAngle(rng)},
                           {base.x + dir.x * s, base.y + dir.y * s, base.z + dir.z * s});
    }

    std::uniform_real_distribution<float> mAngle{-3.14f, 3.14f};
    std::uniform_real_distribution<float> mReach;
    std::normal_distribution<float> mNormal{0.0f, 1.0f};
};

} // namespace qortest
