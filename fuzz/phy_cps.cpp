// libFuzzer target: particle-system descriptors from untrusted documents.
//
// An input is a resource document, text or binary (the digest is appended
// here). Its "phyCPS_Descriptor" value, or its root when it has none, is
// made into a particle system in a world with a sphere and a box. A refused
// descriptor must leave no system; an accepted one is reset, moved gently
// and by a jump, stepped against the geoms, collided by hand, read back as
// bone poses in float and fixed point, and its rope and cloth views written,
// all without reading or writing outside its arrays.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzDoc.h"
#include "phy/systems/CPSHandle.h"
#include "phy/world/Physics.h"
#include "res/CResLock.h"

namespace {

using qorfuzz::Check;
using Pose = qor::GPosQuat<float>;

constexpr std::size_t kMaxInput = 1u << 18;
// Work of one step (particles, constraints and iterations): inputs above it
// are built and read but not stepped, so a run stays short.
constexpr std::uint64_t kMaxStepWork = 1u << 21;

std::uint64_t StepWork(const qor::phy::CConstrainedParticleSystem& s)
{
    std::uint64_t constraints = 0;
    for (const auto& set : s.mDesc.mDCS) constraints += static_cast<std::uint64_t>(set.mCount);
    return static_cast<std::uint64_t>(s.mNumParticles) * (1u + s.mCDIter) * 2u +
           constraints * static_cast<std::uint64_t>(s.mCRIter + 1);
}

void Exercise(qor::phyUniverse& world, const qor::phyCPS& cps, const qor::phyGeom& ball)
{
    qor::phy::CConstrainedParticleSystem& s = *cps.Get();
    Check(s.mNumParticles == s.mNumKP + s.mNumDP && s.mNumDP > 0);
    const bool step = StepWork(s) <= kMaxStepWork;
    cps.Reset(Pose{{0, 0, 1}, {0, 0, 0, 1}});
    const int n = cps.GetNumPoses();
    std::vector<Pose> poses(static_cast<std::size_t>(n), Pose{{0, 0, 1}, {0, 0, 0, 1}});
    using TFix = qor::phyCPS::TFix;
    std::vector<qor::GPosQuat<TFix>> fixed(static_cast<std::size_t>(n));
    for (auto& f : fixed)
        f = {{TFix::FromRaw(0), TFix::FromRaw(0), TFix::FromRaw(0)},
             {TFix::FromRaw(0), TFix::FromRaw(0), TFix::FromRaw(0), TFix::FromFloat(1.0f)}};
    Check(!cps.UpdateGD(poses.data(), n - 1));
    for (int frame = 0; frame < 4; ++frame) {
        // A small move, then a jump half way.
        const float x = frame == 2 ? 50.0f : 0.01f * static_cast<float>(frame);
        cps.SetRootPQ(Pose{{x, 0, 1}, {0, 0, 0.38268343f, 0.92387953f}});
        if (step) world.UpdateStep(1.0f / 30.0f);
        Check(cps.UpdateGD(poses.data(), n));
        Check(cps.UpdateGD(fixed.data(), n));
    }
    if (step) {
        cps.BeginCollisionTreatment();
        (void)cps.CollideWith(ball);
        cps.EndCollisionTreatment();
        (void)cps.CollideWith(ball);
    }
    (void)cps.GetTotalConstraintError();
    (void)cps.GetBoneName(0);
    (void)cps.GetBoneName(cps.GetNumBones() - 1);
    for (int i = -1; i <= s.mNumParticles; ++i) cps.SetPosKP(i, cps.GetPos(i));
    s.SetToTargetConfiguration(0.5f);
    (void)s.DetectKPDiscontinuity(0.1f);
    const qor::phyRope rope(cps);
    const qor::phyCloth cloth(cps);
    rope.SetStretch(rope.GetStretch());
    rope.SetBend(0.5f);
    cloth.SetShear(cloth.GetShear());
    cloth.SetBend(0.5f);
    cps.SetEnabled(false);
    cps.SetEnabled(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    qor::phy::CPhysics physics;
    Check(physics.Init(reinterpret_cast<qor::res::CResManager*>(0x10)));
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(data, size, doc)) return 0;
    const qor::res::CResLock root(&doc);
    qor::res::CResLock node = root(qor::res::CResLock::HStrNS("phyCPS_Descriptor"));
    if (node.IsEmpty()) node = root;
    qor::phyUniverse world = physics.CreateUniverse(qor::phyUniverse::TParams{});
    Check(world.IsOk());
    const Pose id{{0, 0, 0}, {0, 0, 0, 1}};
    const qor::phyGeom ball = world.CreateGeomSphere(0.5f, Pose{{0, 0, 0.2f}, {0, 0, 0, 1}}, id, 0);
    (void)world.CreateGeomBox({1, 1, 0.1f}, Pose{{0, 0, -1}, {0, 0, 0, 1}}, id, qor::phy::CGeom::eStatic);
    qor::phyCPS cps = world.CreateCPS(node);
    if (cps.IsOk()) {
        Exercise(world, cps, ball);
        if (size % 2) Check(cps.Destroy());
    } else {
        Check(!world.GetFirstCPS().IsOk());
    }
    world.Destroy();
    return 0;
}
