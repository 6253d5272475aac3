// libFuzzer target: group documents (text when the input opens with '{' past any comments,
// else binary with its digest appended) built into a world without GL, at
// once and stepwise through a group loader. A document is built or refused;
// either way, once the scene, its groups and the loader are released the
// world's pools hold no frame. Objects are updated, asked for their passes
// and animatable properties, reset from the document and ray-tested.
#include <cstdint>
#include <cstdlib>

#include "FuzzDoc.h"
#include "gfx/api/CGroupLoader.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/gfxScene.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "gfx/spatial/CSpatialNode.h"
#include "vyn/dbg/Notify.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropRange.h"
#include "vyn/time/CQueueTask.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

// Every object of the group's tree through the operations that read its
// document, tree and volumes.
void Exercise(gfx::CScnGrp* group, const res::CResLock& root)
{
    for (gfx::CHierarchyNode *n = group->GetNode(), *end = n->End(); n != end; n = gfx::CHierarchyNode::Next(n)) {
        gfx::CScnFrame* f = n->GetFrame();
        if (!f || f->GetType() != gfx::eFrameType_Object || f->GetNode() != n) continue;
        auto* obj = static_cast<gfx::CScnObj*>(f);
        (void)obj->GetPasses();
        CPropTable table;
        CPropRange range(table, 0);
        obj->AddAnimProps(range);
        obj->OnAnimUpdate(range);
        (void)obj->FindNodeAnim(root);
        obj->ResetFromRes(res::CResRef(root));
        float dist = 1e30f;
        (void)obj->TestNearestRayCollision(GVec3<float>{0.f, 0.f, 10.f}, GVec3<float>{0.f, 0.f, -1.f}, dist);
        obj->OnHierarchyChanged();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool sReady = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        return vyn::Init(nullptr);
    }();
    if (!sReady || size > (1u << 16)) return 0;

    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(data, size, doc)) return 0;
    const res::CResLock root(&doc);

    gfx::CWorld* world = vyn::mem::New<gfx::CWorld>();
    if (!world) return 0;
    world->AddRef();
    {
        gfxScene scene(world->CreateScene(gfx::THStr("fuzz")));
        if (!scene.IsOk()) std::abort();
        gfx::CScnGrp* group = scene.Get()->CreateGroup(gfx::THStr("g"), root, nullptr, false, true);
        if (group) {
            gfxScnGrp handle(group);
            scene.Get()->UpdateMili(16);
            scene.Get()->UpdateForRender(16);
            // Refreshes the volumes of registered frames (lights read their range and type).
            (void)scene.Get()->GetSpatialMgr()->Update();
            // Outlines come from the document: any points must be survivable
            // through the observer, the merge and the tests.
            const GVec3<float> eye{1.f, -20.f, 1.5f};
            gfx::CScnOccluder* last = nullptr;
            for (gfx::CScnFrame* f = group->FindChild(gfx::eFrameType_Occluder); f;
                 f = group->FindNextChild(f, gfx::eFrameType_Occluder)) {
                auto* occ = static_cast<gfx::CScnOccluder*>(f);
                if (!occ->UpdateObserver(eye)) continue;
                if (gfx::CSpatialNode* node = occ->GetSpatialNode()) (void)occ->IsOccluded(node->mVol);
                if (last) (void)last->MergeTo(eye, occ);
                last = occ;
            }
            group->ResetFromRes(root);
            (void)group->AddFrames(root, false);
            handle.GetFrame().FindChild(gfx::eFrameType_Frame);
            Exercise(group, root);
            (void)scene.Get()->GetSpatialMgr()->Update();
            handle.RemoveFromScene();
        }
        // Stepwise: a few steps, then finished (odd sizes) or cancelled.
        vynTaskQueue queue(dtl::NewRefCounted<vyn::CTaskQueue>(gfx::THStr("load"), vynTaskQueue::eSynchronous));
        if (gfx::CGroupLoader* loader = world->CreateGroupLoader(gfx::THStr("l"), root, queue)) {
            for (int i = 0; i < 3; ++i) (void)queue.Get()->Update(nullptr, vyn::CTaskQueue::kNoDeadline, true);
            if (size & 1) {
                gfxScnGrp loaded(world->FinishGroupLoader(loader));
                if (loaded.IsOk()) Exercise(loaded.Get(), root);
            } else {
                world->CancelGroupLoader(loader);
            }
        }
        // A lone entity from the same document.
        gfxScnFrame entity(world->CreateEntity(gfx::THStr("e"), root, nullptr, false));
        if (entity.IsOk() && entity.GetType() == gfx::eFrameType_Camera) {
            // Projection values come from the document: any float must be survivable.
            auto* cam = static_cast<gfx::CScnCam*>(entity.Get());
            (void)cam->UnProject(cam->Project(GVec3<float>{1.f, 2.f, -3.f}));
        }
    }
    if (world->GetLiveFrameCount() != 0 || world->GetSceneCount() != 0) std::abort();
    world->Release();
    return 0;
}
