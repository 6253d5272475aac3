// The character animation control: one logic step and pose write of 12
// characters (the skater bundle: a two-way blend of two ZNA clips), with
// root-only load spreading off and on, against Cal3D's model update (Debian
// libcal3d12-dev; its row is left out without it) blending the same two
// cycles on as many bones into local poses; and a bundle's load and locate
// (read whole, records located and registered, both clips read and located,
// then all of it released) against a plain read and copy of the same bytes.
// Every row runs on two rigs: the 5-bone test rig (a root and four
// channels, where the fixed per-character costs dominate) and a 17-bone one,
// the size of the game's skaters (its clips drive 16 channels, the four test
// curves again, each round of four a little later).
// items/s are character steps, or bundles, per second. The last argument of
// a row is the rig's bone count.
#include "ctl_assets.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnObj.h"
#include "gut/anm/CStateMachineMgr.h"
#include "gut/anm/gutStateMachine.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/CHStrMgr.h"

#include <benchmark/benchmark.h>

#if QOR_HAVE_CAL3D
#include "BenchCal3dClips.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace qor;

constexpr int kCharacters = 12;
constexpr int kStepMs = 33;
constexpr std::uint32_t kTestRigBones = kxtest::kNodeRigBones, kSkaterRigBones = 17;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "ctl_bench: %s\n", what);
    std::abort();
}

// One rig's skater: its files in a package of their own, /bench for the
// test rig and /bench<bones> for another.
struct TRigFiles {
    std::string mDir;
    vyn::io::CFileId mFile{};
};

// The manager and each rig's skater files, set up once for the program.
// Both rigs' bundles use the same record ids: a row loads one at a time.
struct TWorld {
    TRigFiles mRigs[2];
    gutStateMachineMgr mMachines;

    TWorld()
    {
        if (!vyn::CHStrMgr::mHolder.Init() || !CPropHolder::StartGlobal()) fail("the manager does not start");
        mMachines = gutStateMachineMgr::Create();
        if (mMachines.IsEmpty()) fail("the manager does not start");
        const std::uint32_t bones[] = {kTestRigBones, kSkaterRigBones};
        for (int i = 0; i < 2; ++i) {
            auto* skater = vyn::mem::New<ctltest::TSkater>(ctltest::TSkater::eBlend, 0, bones[i]);
            if (!skater || !skater->mOk) fail("the skater's records cannot be laid out");
            TRigFiles& rig = mRigs[i];
            rig.mDir = i == 0 ? std::string("/bench") : "/bench" + std::to_string(bones[i]);
            auto* pack = vyn::mem::New<ctltest::CMemPack>(rig.mDir.c_str());
            pack->Put("skater.kxb", skater->Bundle());
            pack->Put("idle.zna", skater->mClips[0]);
            pack->Put("move.zna", skater->mClips[1]);
            vyn::io::CFileSystem::GetInstance()->AddFileSystem(pack);
            rig.mFile = vyn::io::CFileId((rig.mDir + "/skater.kxb").c_str());
        }
    }
    const TRigFiles& Rig(std::int64_t bones) const
    {
        if (bones == kTestRigBones) return mRigs[0];
        if (bones == kSkaterRigBones) return mRigs[1];
        fail("no skater for that rig");
    }
};

TWorld& World()
{
    static TWorld world;
    return world;
}

// A scene object named Hero with the rig's bones, named as the rig names
// them, enabled and visible.
struct THeroObj {
    gfx::CScnObj* mObj;
    explicit THeroObj(std::uint32_t bones)
    {
        mObj = vyn::mem::New<gfx::CScnObj>();
        mObj->AddRef();
        auto* root = vyn::mem::New<gfx::CHierarchyRoot>(mObj, gfx::THStr("Hero"));
        if (!static_cast<gfx::CScnFrame*>(mObj)->Init(gfx::THStr("Hero"), root)) fail("a scene object does not start");
        mObj->SetFlags(mObj->GetFlags() | gfx::kFrameVisible | gfx::kFrameEnabled);
        gfx::CHierarchyNode* bone =
            gfx::CScnFrame::AddChild(gfx::THStr("root"), gfx::IdentityAffine(), gfx::TVec3f{1, 1, 1}, root);
        const std::vector<std::string> names = kxtest::nodeRigNames(bones);
        for (std::size_t i = 1; i < names.size(); ++i)
            (void)gfx::CScnFrame::AddChild(gfx::THStr(names[i].c_str()), gfx::IdentityAffine(), gfx::TVec3f{1, 1, 1},
                                           bone);
    }
    ~THeroObj()
    {
        mObj->SetAnimController(nullptr);
        mObj->End();
        mObj->Release();
    }
};

void BM_StateMachineStepAndPose(benchmark::State& state)
{
    TWorld& world = World();
    const std::uint32_t bones = std::uint32_t(state.range(1));
    gutStateMachineRes res = world.mMachines.GetRes(world.Rig(bones).mFile);
    if (!res.IsValid()) fail("the skater does not load");
    std::vector<std::unique_ptr<THeroObj>> heroes;
    std::vector<gutStateMachine> machines;
    for (int c = 0; c < kCharacters; ++c) {
        heroes.push_back(std::make_unique<THeroObj>(bones));
        machines.emplace_back(res);
        heroes.back()->mObj->SetAnimController(machines.back().GetAnimController());
        *machines.back().GetControlParams().GetValueAs<float>(0) = 0.5f;
        machines.back().SetUpdateRootOnly(state.range(0) != 0);
    }
    CStateMachineMgr* mgr = world.mMachines.Get();
    for (auto _ : state) {
        for (gutStateMachine& m : machines) {
            m.Get()->UpdateForLogic(kStepMs);
            m.Get()->UpdateOutput();
        }
        mgr->AdvanceUpdateCounter();
    }
    for (gutStateMachine& m : machines)
        if (m.Get()->HasStepFailed()) fail(m.Get()->GetStepFailure());
    machines.clear();
    heroes.clear();
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
}
BENCHMARK(BM_StateMachineStepAndPose)
    ->Args({0, kTestRigBones})
    ->Args({1, kTestRigBones})
    ->Args({0, kSkaterRigBones})
    ->Args({1, kSkaterRigBones});

#if QOR_HAVE_CAL3D
// The peer: a skeleton of the same bones and the two clips as cycles,
// keyed at every frame of the same curves, blended half and half into the
// bones' local poses (the mixer's skeleton update without its model-space
// pass: the pose write hands the hierarchy local transforms too).
void BM_StateMachineCal3dModel(benchmark::State& state)
{
    const std::uint32_t bones = std::uint32_t(state.range(0));
    CalCoreModel core{"ctl_bench"};
    benchcal3d::addSkeleton(core, bones);
    int ids[2];
    for (uint32_t k = 0; k < 2; ++k)
        ids[k] = benchcal3d::addCycle(core, kxtest::clipTracks(0.37f * float(k), bones), bones, 2.0f);
    std::vector<std::unique_ptr<CalModel>> models;
    for (int c = 0; c < kCharacters; ++c) {
        models.push_back(std::make_unique<CalModel>(&core));
        for (int id : ids)
            if (id < 0 || !models.back()->getMixer()->blendCycle(id, 0.5f, 0.0f)) fail("a cal3d cycle does not play");
    }
    models[0]->getMixer()->updateAnimation(kStepMs * 0.001f);
    if (!benchcal3d::blendMatchesSkeletonUpdate(*models[0]))
        fail("the cal3d local blend differs from its skeleton update");
    for (auto _ : state) {
        for (auto& m : models) {
            m->getMixer()->updateAnimation(kStepMs * 0.001f);
            benchcal3d::blendCyclesLocal(*m);
            benchmark::DoNotOptimize(m->getSkeleton()->getVectorBone().back());
        }
    }
    models.clear();
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
}
BENCHMARK(BM_StateMachineCal3dModel)->Arg(kTestRigBones)->Arg(kSkaterRigBones);
#endif

void BM_BundleLoadAndLocate(benchmark::State& state)
{
    TWorld& world = World();
    const TRigFiles& rig = world.Rig(state.range(0));
    for (auto _ : state) {
        gutStateMachineRes res = world.mMachines.GetRes(rig.mFile);
        if (!res.IsValid()) fail("the skater does not load");
        benchmark::DoNotOptimize(res.Get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_BundleLoadAndLocate)->Arg(kTestRigBones)->Arg(kSkaterRigBones);

// The same files read whole from the same package into aligned blocks and
// copied once, as a loader that locates nothing would: each name resolved
// once for its size and stream, as the bundle and clip loads do. Both blocks
// are taken without the allocator's fill, as the loads take theirs: every
// byte is written before it is read.
void BM_BundlePlainReadAndCopy(benchmark::State& state)
{
    const TRigFiles& rig = World().Rig(state.range(0));
    vyn::io::CFileSystem* fs = vyn::io::CFileSystem::GetInstance();
    const vyn::io::CFileId files[] = {rig.mFile, vyn::io::CFileId((rig.mDir + "/idle.zna").c_str()),
                                      vyn::io::CFileId((rig.mDir + "/move.zna").c_str())};
    for (auto _ : state) {
        for (const vyn::io::CFileId& f : files) {
            unsigned size = 0;
            vyn::io::TResolvedFile resolved;
            if (!fs->Resolve(f, resolved) || !resolved.mFileSystem->GetFileSize(resolved.mServed, size))
                fail("a file is missing");
            vyn::IInputStream* in = fs->OpenInputStream(resolved);
            void* block = vyn::mem::AlignedAllocUnfilled(size, 128, vyn::mem::kPoolDefault);
            void* copy = vyn::mem::AlignedAllocUnfilled(size, 128, vyn::mem::kPoolDefault);
            if (!in || !block || !copy || in->Read(block, size) != size) fail("a file does not read");
            (void)fs->Close(in);
            std::memcpy(copy, block, size);
            benchmark::DoNotOptimize(copy);
            vyn::mem::AlignedFree(copy);
            vyn::mem::AlignedFree(block);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_BundlePlainReadAndCopy)->Arg(kTestRigBones)->Arg(kSkaterRigBones);

} // namespace

BENCHMARK_MAIN();
