// libFuzzer target: physics group resources from untrusted documents.
//
// An input is a resource document, text or binary (the digest is appended
// here, so that mutations reach the loader). It is loaded as a group, with
// every entity kind, into a world of each broad-phase type, which then steps
// 60 times. Nothing may crash, and every body's pose and velocities stay
// numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzDoc.h"
#include "phy/systems/CRS.h"
#include "phy/systems/Group.h"
#include "phy/world/Physics.h"
#include "res/CResLock.h"

namespace {

using qorfuzz::Check;

constexpr std::size_t kMaxInput = 1u << 16;

bool Finite(const qor::GVec3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void CheckBodies(const qor::phy::CUniverse& world)
{
    for (auto* list : {&world.mCRSs, &world.mDisabledCRSs})
        for (qor::phy::IWorldSystem* s : *list) {
            for (const qor::phy::CRigid* r : static_cast<qor::phy::CConstrainedRigidSystem*>(s)->mRigids) {
                Check(Finite(r->mPos) && Finite(r->mVel) && Finite(r->mVelRot));
                Check(std::isfinite(r->mQuat.x) && std::isfinite(r->mQuat.y) && std::isfinite(r->mQuat.z) &&
                      std::isfinite(r->mQuat.w));
            }
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    qor::phy::CPhysics physics;
    Check(physics.Init(reinterpret_cast<qor::res::CResManager*>(0x1000)));
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(data, size, doc)) return 0;
    const qor::res::CResLock root(&doc);
    for (std::int32_t type = 0; type < 4; ++type) {
        qor::phyUniverse::TParams params;
        params.mBroadPhase = type;
        qor::phyUniverse world = physics.CreateUniverse(params);
        Check(world.IsOk());
        qor::phyGroup group = world.CreateGroup("fuzz", qor::res::CResRef(root), 0xF);
        for (int step = 0; step < 60; ++step) world.UpdateStep(1.0f / 64.0f);
        CheckBodies(*world.Get());
        if (type & 1) Check(!group.IsOk() || group.Destroy());
        // Even groups go with their world.
        Check(world.Destroy());
    }
    return 0;
}
