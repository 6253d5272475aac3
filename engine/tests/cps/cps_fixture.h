#pragma once
// Particle-system documents built from the cooker's layouts, with room to
// change any key before they are loaded, and a world to put them in.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "CpsCook.h"
#include "phy/systems/CPSHandle.h"
#include "phy/world/Physics.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"

namespace qortest {

namespace cook = qor::tools::phycook;
using V3 = qor::GVec3<float>;
using Pose = qor::GPosQuat<float>;
using HStrNS = qor::res::EditRes::HStrNS;

inline const Pose kIdentityPose{{0, 0, 0}, {0, 0, 0, 1}};

// A loaded particle-system dictionary; `edit` runs on the dictionary after
// the layout is written, before it is binarized.
struct TCPSDoc {
    qor::res::CUnmanagedRes mRes;

    explicit TCPSDoc(const cook::TCPSLayout& layout, const std::function<void(qor::res::EditResRef&)>& edit = nullptr)
    {
        qor::res::EditRes doc;
        qor::res::EditResRef d = doc.GetRoot().AddPair(HStrNS("phyCPS_Descriptor"), qor::res::Dict()).mVal;
        EXPECT_TRUE(cook::WriteCPSDict(layout, d));
        if (edit) edit(d);
        EXPECT_TRUE(doc.Binarize(mRes));
    }
    qor::res::CResLock Dict() const
    {
        const qor::res::CResLock root(&mRes);
        return root(qor::res::CResLock::HStrNS("phyCPS_Descriptor"));
    }
};

// Replaces (or adds) one key of a dictionary being edited.
template <class T> void SetKey(qor::res::EditResRef& d, const char* key, const T& value)
{
    (void)d.ErasePair(HStrNS(key));
    EXPECT_TRUE(d.AddPair(HStrNS(key), value));
}

// A world for particle systems: brute-force broad phase, gravity -9.8 on z.
struct TCPSWorld {
    qor::phy::CPhysics mPhysics;
    qor::phyUniverse mWorld;
    TCPSWorld()
    {
        EXPECT_TRUE(mPhysics.Init(reinterpret_cast<qor::res::CResManager*>(0x10)));
        mWorld = mPhysics.CreateUniverse(qor::phyUniverse::TParams{});
        EXPECT_TRUE(mWorld.IsOk());
    }
    ~TCPSWorld() { mWorld.Destroy(); }
};

inline float Dist(const V3& a, const V3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// A layout of two particles, one kinematic, 1 apart along -z, one stretch set.
inline cook::TCPSLayout TwoParticles()
{
    cook::TCPSLayout l;
    l.mPositions = {{0, 0, 0}, {0, 0, -1}};
    l.mNumKP = 1;
    l.mTopology = 0;
    l.mSets = {{1.0f, {{0, 1, 1.0f, 0.0f}}}};
    return l;
}

} // namespace qortest
