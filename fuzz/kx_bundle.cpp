// libFuzzer target: character bundles from untrusted bytes through the
// bundle resource: read whole, every record located, registered or counted,
// the clips of its animation sets loaded from an in-memory package, then a
// state machine built on it and stepped a few frames on a scene object.
// Releasing everything must leave the runtime's registry and the manager's
// tables as they were. A second file of the same bytes is read beside the
// first and released after it.
//
// Not reached here: the manager's end and destructor (one manager for the
// process), its memory hooks (the runtime allocates through its own
// allocators on this path), clips read from the standard file system (this
// target serves clips from an in-memory package only), the frame slots of
// the root-only load spreading (no machine here loads root-only) and the
// bone view of a bundle for the debug tools (CreateDbgObjFromRes, which
// needs a scene group).
//
// Coverage: engine/src/gut/anm/CStateMachineMgr.cpp engine/src/gut/anm/CStateMachineRes.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ctl_assets.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnObj.h"
#include "gut/anm/CStateMachineMgr.h"
#include "gut/anm/gutStateMachine.h"
#include "kxSimpleBundle.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using namespace qor;

volatile std::uint32_t gSink;
void Touch(std::uint32_t v) { gSink = gSink + v; }

// What a game asks of a loaded bundle before it makes a machine on it: its
// requests, its states by name and by id, and its clips set by set.
void Query(gutStateMachineRes& res)
{
    Touch(res.GetFileId().IsEmpty() ? 0u : 1u);
    const std::uint32_t requests = res.GetNumRequests();
    const char* names[8] = {};
    const std::uint32_t listed = res.GetRequests(names, 8);
    if (listed > 8 || listed > requests) std::abort();
    // An entry whose text lies outside the table reads as the table's error
    // text, which is no request's name: a name need not be found again.
    for (std::uint32_t i = 0; i < requests && i < 16; ++i) {
        const char* request = res.GetRequestByIndex(i);
        if (!request) std::abort();
        Touch(res.ExistsRequest(request) ? 1u : 0u);
    }
    Touch(res.GetRequestByIndex(requests) ? 1u : 0u);
    Touch(res.ExistsRequest("no such request") ? 1u : 0u);
    for (std::uint16_t id = 0; id < 12; ++id) {
        const gutStateInfo state = res.GetStateInfoFromID(id);
        if (state.IsEmpty()) continue;
        Touch(state.GetID() + state.GetType());
        const char* name = state.GetName();
        if (name && !(res.GetStateInfo(name) == state)) Touch(1u);
    }
    Touch(res.GetStateInfo("no such state").IsEmpty() ? 0u : 1u);
    CStateMachineRes* bundle = res.Get();
    if (!bundle) return;
    for (std::uint32_t set = 0; set < 3; ++set) {
        const bool loaded = bundle->LoadAnimations(set);
        if (loaded != bundle->AreAnimationsLoaded(set)) std::abort();
        if (loaded) (void)bundle->UnloadAnimations(set);
    }
    if (res.LoadAnimations()) (void)bundle->UnloadAnimations();
    Touch(bundle->GetMgr()->GetAnimRefCount(nullptr));
    Touch(CStateMachineRes::GetKeptBlockCount());
}

ctltest::CMemPack* gPack = nullptr;
// The manager every input's bundle is read through, made once.
gutStateMachineMgr* gMachines = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!vyn::CHStrMgr::mHolder.Init() || !CPropHolder::StartGlobal()) std::abort();
    gMachines = vyn::mem::New<gutStateMachineMgr>(gutStateMachineMgr::Create());
    if (!gMachines || gMachines->IsEmpty()) std::abort();
    // Damaged bundles are the common case here: keep their message off the
    // console.
    KX::UTILS::g_SBLogger.init(nullptr, false);
    // The clips the seeds' animation-file tables name.
    const ctltest::TSkater skater;
    if (!skater.mOk) std::abort();
    gPack = vyn::mem::New<ctltest::CMemPack>("/fz");
    gPack->Put("idle.zna", skater.mClips[0]);
    gPack->Put("move.zna", skater.mClips[1]);
    vyn::io::CFileSystem::GetInstance()->AddFileSystem(gPack);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20)) return 0;
    CStateMachineMgr* mgr = gMachines->Get();
    const std::uint32_t objects = KX::Manager::getNumRegisteredObjects();
    gPack->Put("b.kxb", ctltest::Bytes(data, data + size));
    gPack->Put("c.kxb", ctltest::Bytes(data, data + size));
    // A second file with the same records: they are counted against the
    // first one's registration, and outlive its release.
    gutStateMachineRes twin;
    {
        gutStateMachineRes res = gMachines->GetRes(vyn::io::CFileId("/fz/b.kxb"));
        twin = gMachines->GetRes(vyn::io::CFileId("/fz/c.kxb"));
        Query(res);
        gfx::CScnObj* obj = vyn::mem::New<gfx::CScnObj>();
        obj->AddRef();
        auto* root = vyn::mem::New<gfx::CHierarchyRoot>(obj, gfx::THStr("Hero"));
        if (static_cast<gfx::CScnFrame*>(obj)->Init(gfx::THStr("Hero"), root)) {
            obj->SetFlags(obj->GetFlags() | gfx::kFrameVisible | gfx::kFrameEnabled);
            gfx::CHierarchyNode* bone =
                gfx::CScnFrame::AddChild(gfx::THStr("root"), gfx::IdentityAffine(), gfx::TVec3f{1, 1, 1}, root);
            (void)gfx::CScnFrame::AddChild(gfx::THStr("a"), gfx::IdentityAffine(), gfx::TVec3f{1, 1, 1}, bone);
        }
        {
            gutStateMachine machine(res);
            obj->SetAnimController(machine.GetAnimController());
            machine.TrackEvents(vyn::HashString<vyn::CHStrMgrNS>("Sounds"), true);
            (void)machine.SendRequest(0u);
            for (int i = 0; i < 3; ++i) {
                machine.Get()->UpdateForRender(40);
                // As the engine's frame does after the scene's update.
                mgr->WritePendingPoses();
                // Forced states, whatever the definition says their parents are.
                (void)machine.SetActiveState(res.GetStateInfoFromID(static_cast<std::uint16_t>(i + 1)));
            }
            GMat3x4<float> m;
            machine.Get()->GetRootDisplacement(m);
            gutSMEvent events[8];
            (void)machine.ResetEventBuffer(events, 8, vyn::HashString<vyn::CHStrMgrNS>("Sounds"));
            obj->SetAnimController(nullptr);
        }
        obj->End();
        obj->Release();
    }
    Query(twin);
    twin = gutStateMachineRes();
    if (KX::Manager::getNumRegisteredObjects() != objects || mgr->GetResCount() != 0 || mgr->GetLoadedAnimCount() != 0)
        std::abort();
    return 0;
}
