// libFuzzer target: group documents (text when the input opens with '{' past
// any comments, else binary with its digest appended) built into a world at
// once and stepwise through a group loader. The world stands on a graphics
// root whose display and GL calls are stand-ins (NullGraphics.h), so
// objects' visuals are read and made as in the engine. A document is built
// or refused; either way, once the scene, its groups and the loader are
// released the world's pools hold no frame. Objects are updated, asked for
// their passes, visuals and animatable properties, reset from the document
// and ray-tested; every frame's description is looked up again by name;
// occluders are merged pairwise. The group is then driven as a game drives
// one (flags, animations, a dummy added and taken out, visuals by id, every
// frame let go; each child the document names made again by every kind,
// found, taken out and put back; rays cast) and a camera made from the
// document is steered. Particle systems ("visPS") have their settings and
// their emitter's read out and written back, run and their quads written. A
// document that is also an animation (it has an animation header) is
// checked against itself as a group.
//
// Not reached here: a group's debug object (CreateDbgObject, made by the
// debug tools from an animation alone) and CVisualPS::GenerateGeometry,
// which only a render pass calls with its target (the quads it writes are
// written here through WriteGeometry).
//
// Coverage: engine/src/gfx/api/CScnGrp*.cpp engine/src/gfx/api/CGroupLoader.cpp engine/src/gfx/api/CWorld.cpp
// Coverage: engine/src/gfx/visuals/CVisualPS.cpp engine/src/gfx/visuals/CParticleEmitter.cpp
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "FuzzAnim.h"
#include "FuzzDoc.h"
#include "anm/util/IAnimParts.h"
#include "FuzzGfxRoot.h"
#include "dtl/type_id.h"
#include "gal/RenderAPI.h"
#include "gfx/root/CAPI.h"
#include "gfx/api/CGroupLoader.h"
#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnDummy.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CScnObj.h"
#include "gfx/visuals/CParticleEmitter.h"
#include "gfx/visuals/CVisualPS.h"
#include "gfx/api/CScnOccluder.h"
#include "gfx/api/CScnReflector.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/gfxScene.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "gfx/spatial/CSpatialNode.h"
#include "res/CQDFFactory.h"
#include "res/CResManager.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "res/util_io.h"
#include "vyn/io/FileSystem.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropRange.h"
#include "vyn/time/CQueueTask.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

// Each observed occluder against a few volumes, and merged with the others
// both ways.
void Occlude(gfx::CScnGrp* group)
{
    const GVec3<float> eye{1.f, -20.f, 1.5f};
    const GVec3<float> points[3] = {{2.f, 30.f, 1.f}, {2.f, 11.f, 1.f}, {-50.f, 30.f, 1.f}};
    gfx::CScnOccluder* seen[8] = {};
    unsigned count = 0;
    for (gfx::CScnFrame* f = group->FindChild(gfx::eFrameType_Occluder); f && count < 8;
         f = group->FindNextChild(f, gfx::eFrameType_Occluder)) {
        auto* occ = static_cast<gfx::CScnOccluder*>(f);
        if (!occ->UpdateObserver(eye)) continue;
        if (gfx::CSpatialNode* node = occ->GetSpatialNode()) (void)occ->IsOccluded(node->mVol);
        (void)occ->IsOccluded(points[0], 0.5f);
        (void)occ->IsOccludedAABB(points[0], GVec3<float>{0.5f, 0.5f, 0.5f});
        (void)occ->IsOccluded(points[1], points[0]);
        (void)occ->IsOccluded(points, 3);
        seen[count++] = occ;
    }
    for (unsigned i = 0; i < count; ++i)
        for (unsigned j = 0; j < count; ++j) (void)seen[i]->MergeTo(eye, seen[j]);
}

// An input that parses as an animation too: its head against the
// document's frames, its samples against themselves, and an object made
// from its head.
void CheckAsAnimation(gfx::CWorld* world, const std::uint8_t* data, std::size_t size, const res::CRes& doc)
{
    qorfuzz::CKeptDoc raw;
    if (!qorfuzz::LoadTextOrBinary(data, size, raw)) return;
    qorfuzz::CFuzzAnim anim;
    // An animation outside any module: the file it names and no parts.
    const anm::TAnimSource source{resFileId("fuzz/", "anim", "qdf"), nullptr};
    const bool parsed = anim.Parse(raw, dtl::any_ptr(&source));
    if (anim.GetBlock() != raw.GetBlock()) raw.FreeData();
    if (!parsed) return;
    const res::CResRef animRef{res::CResLock(&anim)};
    (void)world->CheckAnimation(res::CResRef(res::CResLock(&doc)), animRef);
    if (anim.GetSampleCount() <= 64) (void)world->CompareAnimations(animRef, animRef);
    gfxScnFrame object(world->CreateDbgObject(gfx::THStr("anim"), animRef));
}

// A particle system's settings read out and written back, its emitter's
// too, a few updates run, and its quads written for a camera as a commit
// writes them.
void Particles(gfx::CVisual* visual)
{
    auto* ps = static_cast<gfx::CVisualPS*>(visual);
    CPropTable table;
    if (ps->GetProperties(table)) qorfuzz::Check(ps->SetProperties(table));
    if (gfx::CParticleEmitter* emitter = ps->GetEmitter()) {
        CPropTable settings;
        if (emitter->GetProperties(settings)) (void)emitter->SetProperties(settings);
    }
    for (int i = 0; i < 4; ++i) (void)ps->Update(0.05f);
    const GMat3x4<float> view{{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, -10}};
    (void)ps->WriteGeometry(view);
}

// Every object of the group's tree through the operations that read its
// document, tree and volumes.
void Exercise(gfx::CWorld* world, gfx::CScnGrp* group, const res::CResLock& root)
{
    const res::CResLock childs = root(gfx::THStr("Scene"))(gfx::THStr("Childs"));
    for (gfx::CHierarchyNode *n = group->GetNode(), *end = n->End(); n != end; n = gfx::CHierarchyNode::Next(n)) {
        gfx::CScnFrame* f = n->GetFrame();
        if (!f || f->GetNode() != n) continue;
        (void)world->FindChildDesc(f->GetName(), childs);
        if (f->GetType() != gfx::eFrameType_Object) {
            // A light told its own range again is marked for a new volume.
            if (f->GetType() == gfx::eFrameType_Light) {
                auto* light = static_cast<gfx::CScnLight*>(f);
                light->SetRangeMax(light->GetRangeMax());
            }
            // Lights and cameras animate what their documents set.
            CPropTable table;
            CPropRange range(table, 0);
            f->AddAnimProps(range);
            f->OnAnimUpdate(range);
            continue;
        }
        auto* obj = static_cast<gfx::CScnObj*>(f);
        (void)obj->GetPasses();
        (void)obj->GetPolyCount();
        for (int v = 0; v < obj->GetNumVisuals(); ++v) {
            qorfuzz::Check(obj->GetVisual(v) != nullptr);
            qorfuzz::Check(obj->FindVisual(obj->GetVisualId(v)) <= v);
            if (obj->GetVisual(v)->GetType() == gfx::CVisualPS::GetClassType()) Particles(obj->GetVisual(v));
        }
        if (obj->GetNumVisuals() > 1) {
            // Reordered and one dropped: the rest stay found.
            obj->SendVisualToBack(0);
            qorfuzz::Check(obj->RemoveVisual(obj->GetNumVisuals() - 1));
            for (int v = 0; v < obj->GetNumVisuals(); ++v) qorfuzz::Check(obj->GetVisual(v) != nullptr);
        }
        if (obj->GetNumVisuals() > 0) {
            // By id too: put back in its place, sent to the back, dropped.
            const dtl::CRefPtr<gfx::CVisual> first(obj->GetVisual(0));
            const gfx::THStr id = obj->GetVisualId(0);
            qorfuzz::Check(obj->SetVisual(0, first));
            (void)obj->SetVisual(id, first);
            obj->SendVisualToBack(id);
            qorfuzz::Check(obj->RemoveVisual(id));
        }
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

// Made by its kind from a document entry under a new name, found, taken out
// by name and put back, then let go: as game code makes frames in a group.
// The group finds frames by their node's name: a frame made from a whole
// document it has no entry for keeps its own name while its node takes the
// first entry's key, and a frame already in the group may hold that key.
template <class T, class FCreate, class FFind, class FOut, class FAdd, class FRelease>
void MakeOne(gfx::CScnGrp* g, const res::CResLock& entry, FCreate create, FFind find, FOut out, FAdd add,
             FRelease release)
{
    T* made = create(gfx::THStr("made"), entry);
    if (!made) return;
    qorfuzz::Check(g->FindChild(made, false) == made);
    const gfx::THStr key = made->GetNode()->GetName();
    const gfx::CHierarchyNode* first = g->GetNode()->FindChild(key);
    qorfuzz::Check(first && first->GetName() == key);
    if (first->GetFrame() != made) return;
    qorfuzz::Check(find(key) == made);
    const dtl::CRefPtr<T> taken = out(key);
    if (taken.get() != made) return;
    qorfuzz::Check(add(made));
    release(made);
}

// Each child the document names looked up by kind and made again from its
// entry; the group's objects hit by a ray and counted.
void MakeByKind(gfx::CScnGrp* g, const res::CResLock& root)
{
    const res::CResLock childs = root(gfx::THStr("Scene"))(gfx::THStr("Childs"));
    for (std::uint32_t i = 0; childs.GetType() == res::eDict && i < childs.GetCount() && i < 8; ++i) {
        const gfx::THStr name = childs.DictKey(i).AsStrId(gfx::THStr());
        const res::CResLock entry = childs.DictVal(i);
        (void)g->FindObject(name, true);
        (void)g->FindCamera(name, true);
        (void)g->FindLight(name, true);
        (void)g->FindOccluder(name, true);
        (void)g->FindReflector(name, true);
        using N = const gfx::THStr&;
        // The object by its key in the document's children, as the world
        // looks descriptions up.
        if (gfx::CScnObj* keyed = g->CreateObject(gfx::THStr("keyed"), name, childs, true)) g->ReleaseObject(keyed);
        for (int kind = 0; kind < 5; ++kind) switch (kind) {
            case 0:
                MakeOne<gfx::CScnObj>(
                    g, entry, [&](N n, const res::CResLock& e) { return g->CreateObject(n, e, false); },
                    [&](N n) { return g->FindObject(n, false); }, [&](N n) { return g->ReleaseObject(n); },
                    [&](gfx::CScnObj* o) { return g->AddObject(o); }, [&](gfx::CScnObj* o) { g->ReleaseObject(o); });
                break;
            case 1:
                MakeOne<gfx::CScnCam>(
                    g, entry, [&](N n, const res::CResLock& e) { return g->CreateCamera(n, e, true); },
                    [&](N n) { return g->FindCamera(n, false); }, [&](N n) { return g->ReleaseCamera(n); },
                    [&](gfx::CScnCam* c) { return g->AddCamera(c); }, [&](gfx::CScnCam* c) { g->ReleaseCamera(c); });
                break;
            case 2:
                MakeOne<gfx::CScnLight>(
                    g, entry, [&](N n, const res::CResLock& e) { return g->CreateLight(n, e, true); },
                    [&](N n) { return g->FindLight(n, false); }, [&](N n) { return g->ReleaseLight(n); },
                    [&](gfx::CScnLight* l) { return g->AddLight(l); }, [&](gfx::CScnLight* l) { g->ReleaseLight(l); });
                break;
            case 3:
                MakeOne<gfx::CScnOccluder>(
                    g, entry, [&](N n, const res::CResLock& e) { return g->CreateOccluder(n, e, true); },
                    [&](N n) { return g->FindOccluder(n, false); }, [&](N n) { return g->ReleaseOccluder(n); },
                    [&](gfx::CScnOccluder* o) { return g->AddOccluder(o); },
                    [&](gfx::CScnOccluder* o) { g->ReleaseOccluder(o); });
                break;
            default:
                MakeOne<gfx::CScnReflector>(
                    g, entry, [&](N n, const res::CResLock& e) { return g->CreateReflector(n, e, true); },
                    [&](N n) { return g->FindReflector(n, false); }, [&](N n) { return g->ReleaseReflector(n); },
                    [&](gfx::CScnReflector* r) { return g->AddReflector(r); },
                    [&](gfx::CScnReflector* r) { g->ReleaseReflector(r); });
                break;
            }
    }
    float distance = 1e30f;
    (void)g->TestNearestRayCollision(GVec3<float>{0.f, 0.f, 10.f}, GVec3<float>{0.f, 0.f, -1.f}, distance);
    distance = 1e30f;
    (void)g->SelectObj(GVec3<float>{0.f, -10.f, 1.f}, GVec3<float>{0.f, 1.f, 0.f}, distance);
    (void)g->GetPolyCount();
}

// What a game does with a loaded group: its flags switched, animations made
// and one dropped, a dummy made from the same document linked, taken out by
// name and put back, and at last every frame below its root let go.
void Drive(gfx::CScnGrp* group, const res::CResLock& root)
{
    group->SetVisible(false);
    group->SetEnabled(false);
    group->SetCullable(false);
    group->SetShadowCast(true);
    group->SetShadowRecv(true);
    group->SetTransparentLayer(3);
    group->SetVisible(true);
    group->SetEnabled(true);
    (void)group->CreateHierarchyAnim();
    (void)group->CreatePropAnim();
    group->SetPropAnim(nullptr);
    if (gfx::CScnDummy* dummy = group->CreateDummy(gfx::THStr("driven"), root, true)) {
        qorfuzz::Check(group->FindDummy(gfx::THStr("driven"), false) != nullptr);
        const dtl::CRefPtr<gfx::CScnDummy> out = group->ReleaseDummy(gfx::THStr("driven"));
        if (out.get() == dummy) {
            qorfuzz::Check(group->AddDummy(dummy));
            group->ReleaseFrame(dummy);
        }
    }
    MakeByKind(group, root);
    // Frames go; bones (nodes without a frame of their own) stay.
    group->ReleaseFrames();
    for (gfx::CHierarchyNode* n = group->GetNode()->GetFirstChild(); n; n = n->GetNextSibling())
        qorfuzz::Check(n->GetFrame() == nullptr);
}

// A camera steered as a game steers one, from the values its document gave.
void Steer(gfx::CScnCam* cam)
{
    GVec3<float> eye, up, at;
    cam->GetEye(eye);
    cam->GetUp(up);
    cam->GetLookAt(at);
    cam->SetView(eye, at, up);
    cam->SetEye(eye);
    cam->SetLookAt(at);
    cam->SetUp(up);
    cam->Rotate(0.1f, -0.2f, 0.3f);
    cam->Strafe(GVec3<float>{1.f, 0.f, -1.f});
    cam->FlipRight();
    (void)cam->CreateHierarchyAnim();
    (void)cam->CreatePropAnim();
    cam->SetPropAnim(nullptr);
    cam->Update(16, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static qorfuzz::CGfxRoot sRoot("qorscenegroup");
    gfx::CAPI* const api = sRoot.Get();
    if (!api || size > (1u << 16)) return 0;

    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(data, size, doc)) return 0;
    const res::CResLock root(&doc);

    gfx::CWorld* world = vyn::mem::New<gfx::CWorld>();
    if (!world) return 0;
    world->AddRef();
    if (!world->Init(api)) std::abort();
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
            Occlude(group);
            group->ResetFromRes(root);
            (void)group->AddFrames(root, false);
            handle.GetFrame().FindChild(gfx::eFrameType_Frame);
            // Every frame of the group by its own walk and by name. A bone
            // comes back as a new plain frame that only a handle frees.
            for (gfxScnFrame f(group->FirstFrame()); f.IsOk(); f = gfxScnFrame(group->NextFrame(f.Get())))
                if (f.GetType() == gfx::eFrameType_Dummy)
                    qorfuzz::Check(group->FindDummy(f.Get()->GetName(), true) != nullptr);
            gfxScnFrame first(group->FindFirst(gfx::eFrameType_Frame));
            Exercise(world, group, root);
            (void)scene.Get()->GetSpatialMgr()->Update();
            Drive(group, root);
            handle.RemoveFromScene();
        }
        // Stepwise: a few steps, then finished (odd sizes) or cancelled.
        vynTaskQueue queue(dtl::NewRefCounted<vyn::CTaskQueue>(gfx::THStr("load"), vynTaskQueue::eSynchronous));
        if (gfx::CGroupLoader* loader = world->CreateGroupLoader(gfx::THStr("l"), root, queue)) {
            for (int i = 0; i < 3; ++i) {
                (void)queue.Get()->Update(nullptr, vyn::CTaskQueue::kNoDeadline, true);
                (void)world->IsGroupLoaded(loader);
            }
            if (size & 1) {
                gfxScnGrp loaded(world->FinishGroupLoader(loader));
                if (loaded.IsOk()) Exercise(world, loaded.Get(), root);
            } else {
                world->CancelGroupLoader(loader);
            }
        }
        if (!root(gfx::THStr("AnmHeader")).IsEmpty()) CheckAsAnimation(world, data, size, doc);
        // A lone entity from the same document.
        gfxScnFrame entity(world->CreateEntity(gfx::THStr("e"), root, nullptr, false));
        if (entity.IsOk() && entity.GetType() == gfx::eFrameType_Camera) {
            // Projection values come from the document: any float must be survivable.
            auto* cam = static_cast<gfx::CScnCam*>(entity.Get());
            (void)cam->UnProject(cam->Project(GVec3<float>{1.f, 2.f, -3.f}));
            cam->Update(16, 0);
            GVec3<float> eye, up, right, at, origin, direction;
            cam->GetEye(eye);
            cam->GetUp(up);
            cam->GetRight(right);
            cam->GetLookAt(at);
            GMat3x4<float> view;
            cam->GetWorld2Cam(view);
            (void)cam->GetFOV(true);
            (void)cam->GetFOV(false);
            cam->CreateRayParams(GVec2<float>{0.25f, -0.5f}, origin, direction);
            cam->CreateRayParams(GVec2<unsigned>{3u, 60u}, origin, direction);
            (void)cam->UnProjectFromScreen(GVec2<unsigned>{32u, 32u});
            Steer(cam);
        }
    }
    if (world->GetLiveFrameCount() != 0 || world->GetSceneCount() != 0) std::abort();
    world->Release();
    return 0;
}
