// libFuzzer target: the physics bindings of a scene object from untrusted
// documents.
//
// An input is a resource document, text or binary (the digest is appended
// here, so that mutations reach the loader). Its "Scene" is loaded as the
// bindings' group into a world, its "phy2gfx_bindings" names bind every
// entity kind on both lists to a test frame tree (a root with frames "a",
// "b", "crate", "ground" and "rope", "b" holding "c" and "rope" the bones
// "rope_00" to "rope_03" of a particle system), and the bindings are updated
// and synchronised. Each bound entity is bound once more to frame "a" as an
// outside binding, and the world's debug view is drawn. Nothing may crash,
// every bound frame's pose stays numbers, and the group and frames go
// without leaks. Seeds made by the physics tool (qphy cps rope) hold a
// particle system's descriptor.
//
// Coverage: engine/src/gfx/api/CPhysicsBindings.cpp
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzDoc.h"
#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CPhysicsBindings.h"
#include "gfx/api/gfxScnFrame.h"
#include "phy/world/Physics.h"
#include "res/CResLock.h"
#include "vyn/mem/memory.h"
#include "vyn/vyn.h"

namespace {

using qor::gfx::CPhysicsBindings;
using qor::gfx::CScnFrame;
using qor::gfx::THStr;
using qorfuzz::Check;

constexpr std::size_t kMaxInput = 1u << 16;

bool Finite(const qor::GVec3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

qor::GMat3x4<float> At(float x, float y, float z) { return qor::GMat3x4<float>{{1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z}}; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = qor::vyn::Init(nullptr);
    Check(started);
    if (size > kMaxInput) return 0;
    qor::phy::CPhysics module;
    Check(module.Init(reinterpret_cast<qor::res::CResManager*>(0x1000)));
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(data, size, doc)) return 0;
    const qor::res::CResLock root(&doc);

    qor::dtl::CRefPtr<CScnFrame> owner(qor::vyn::mem::New<CScnFrame>());
    Check(owner && owner->Init(THStr("obj"), qor::vyn::mem::New<qor::gfx::CHierarchyRoot>(owner.get(), THStr("obj"))));
    // Plain frames live by their references: each is held until the end.
    std::vector<qor::dtl::CRefPtr<CScnFrame>> frames;
    frames.emplace_back(owner->AddChild(THStr("a"), At(1, 0, 0)));
    frames.emplace_back(owner->AddChild(THStr("crate"), At(0, 0, 3)));
    frames.emplace_back(owner->AddChild(THStr("ground"), At(0, 0, 0)));
    frames.emplace_back(owner->AddChild(THStr("b"), At(0, 2, 0)));
    Check(frames.back() != nullptr);
    frames.emplace_back(frames.back()->AddChild(THStr("c"), At(0, 0, 1)));
    // The bones a rope particle system drives, one below the other.
    frames.emplace_back(owner->AddChild(THStr("rope"), At(2, 0, 2)));
    for (const char* bone : {"rope_00", "rope_01", "rope_02", "rope_03"})
        if (frames.back()) frames.emplace_back(frames.back()->AddChild(THStr(bone), At(0, 0, -0.5f)));
    for (const auto& f : frames) Check(f != nullptr);

    qor::phyUniverse world = module.CreateUniverse(qor::phyUniverse::TParams{});
    Check(world.IsOk());
    {
        qor::gfxPhysics physics(qor::vyn::mem::New<CPhysicsBindings>(owner.get()));
        physics.SetUniverse(world, false);
        (void)physics.Load(qor::res::CResRef(root), 0xF);
        const int all = CPhysicsBindings::eBindGeoms | CPhysicsBindings::eBindRigids | CPhysicsBindings::eBindCPS;
        (void)physics.Bind(all | CPhysicsBindings::eBindP2G | CPhysicsBindings::eBindG2P);
        (void)physics.Bind(all | CPhysicsBindings::eBindP2G);
        physics.SetAutoUpdatePhysics(true);
        CPhysicsBindings& p = *physics.Get();
        for (int step = 0; step < 20; ++step) {
            p.UpdateG2P();
            p.UpdatePhysics(step & 1 ? -0.02f : 0.02f);
            p.UpdateP2G();
        }
        physics.Sync();
        const unsigned bound = p.GetNumBindings();
        for (unsigned i = 0; i < bound; ++i) {
            const qor::gfx::CHierarchyNode* node = p.GetBinding(i)->mFrame->GetNode();
            node->ClearGlobalDirty();
            Check(Finite(node->GetGlobal().mPos));
            const qor::phyEntity entity = p.GetBinding(i)->GetEntity();
            (void)physics.BindExt(entity, qor::gfxScnFrame(frames[0].get()), CPhysicsBindings::eBindP2G);
        }
        p.UpdateP2G();
        p.DrawDebug();
    }
    Check(world.Destroy());
    return 0;
}
