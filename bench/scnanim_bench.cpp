// Scene animations: a scene object's layer list and the animation event
// dispatcher.
//  - LayerList: a layer list playing a base animation and two layers (at
//    weight 0.5 and 0.25) over a skeleton of 30 bones, one 16 ms object
//    update per iteration: the three queues sample, the layers blend into the
//    base table and the table is written into the bones;
//  - Peer_Cal3dMixer (Debian libcal3d12-dev; left out without it): Cal3D's
//    mixer with one cycle and two actions at the same weights on as many
//    bones, one 16 ms animation and skeleton update per iteration.
//  - Dispatch: one dispatch pass over a looping animation whose fade queue
//    has reached 10 or 10,000 events; the pass reads only what arrived since
//    the last one, so both cost the same.
// Items are bones (LayerList, Peer_Cal3dMixer) and passes (Dispatch).
#include "BenchAnimDoc.h"
#include "BenchRequire.h"
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../engine/tests/res/node_fixture.h"
#include "anm/CAnimRes.h"
#include "anm/api/anmAPI.h"
#include "anm/codecs/AnimCodecLayer.h"
#include "anm/util/IAnimParts.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/animation/CAnimLayerList.h"
#include "gut/anm/CAnimEventDispatcher.h"
#include "vyn/mem/memory.h"
#include "vyn/strings/CHStrMgr.h"

#if QOR_HAVE_CAL3D
#include <cal3d/cal3d.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>
#endif

namespace {

using namespace restest;
using Vec3 = qor::GVec3<float>;
using Quat = qor::numeric::TQuaternion<float>;
using THStr = qor::gfx::THStr;

// Builds one synthetic skeleton animation in memory and times two engine paths over it: blending
// layers into a scene object's bones, and dispatching animation events. Doc turns the KeyPos and
// KeyRot formulas into a resource tree, LoadAnim parses that tree into an animation, and THero
// supplies a live object whose bone names match the tree's nodes. The Cal3D peer evaluates the
// same formulas, so both mixers work on equal keys. Each benchmark finishes its setup and checks
// it before its timed loop starts.
constexpr std::uint32_t kBones = 30;
constexpr std::uint32_t kSamples = 60;
constexpr std::uint32_t kFps = 30;

using benchanim::Bytes;
using benchanim::CBenchAnim;
using benchanim::CRawDoc;
using benchanim::StartModule;

// The shift moves a whole animation along x, which makes the layers' poses differ from the base.
// Bone 2 at key 10 with shift 1 gives (2 + 1 + 1, 5, -2.5) = (4, 5, -2.5).
Vec3 KeyPos(std::uint32_t bone, std::uint32_t k, float shift)
{
    return {float(bone) + 0.1f * k + shift, 0.5f * k, -0.25f * k};
}
// Turns about the y axis by 2h, h being the half angle a quaternion stores. Sine and cosine of the
// same h keep it at unit length without normalizing.
Quat KeyRot(std::uint32_t bone, std::uint32_t k, float shift)
{
    const float h = 0.01f * float(k + bone) + shift;
    return Quat(0.0f, std::sin(h), 0.0f, std::cos(h));
}

// "Root" > "Character" > "Skeleton" > bones b0..b29 (bone b under bone
// (b - 1) / 2), each with a bone position and rotation channel.
CTree Doc(float shift)
{
    std::vector<Vec3> pos;
    std::vector<Quat> rot;
    // Samples are the outer loop, so a key lies at index k * kBones + b: bone 3 at sample 2 is
    // entry 63 of 1800.
    for (std::uint32_t k = 0; k < kSamples; ++k)
        for (std::uint32_t b = 0; b < kBones; ++b) {
            pos.push_back(KeyPos(b, k, shift));
            rot.push_back(KeyRot(b, k, shift));
        }
    std::vector<std::int16_t> slots;
    // Each bone's channel sits at its own index within a sample, so the slot table is the
    // identity.
    for (std::uint32_t b = 0; b < kBones; ++b) slots.push_back(std::int16_t(b));
    std::vector<CTree> head;
    std::vector<std::uint32_t> ids(kBones);
    std::vector<std::uint32_t> sizes(kBones, 1);
    // A parent's index is always lower than its children's, so walking down from the last bone
    // means each size is complete before it is added to the parent. Bone 14 has only bone 29 below
    // it and ends at 2; bone 0 ends at 30.
    for (std::uint32_t b = kBones; b-- > 1;) sizes[(b - 1) / 2] += sizes[b];
    // Appends one node as two array entries, its name and its dictionary. The id is therefore half
    // the array's length and has to be taken before the entries are pushed.
    auto node = [&](const std::string& name, std::uint32_t parent, std::uint32_t size,
                    std::vector<std::pair<std::string, CTree>> offsets) {
        const auto id = static_cast<std::uint32_t>(head.size() / 2);
        head.push_back(Id(name));
        head.push_back(D({{"Type", Id("Bone")},
                          {"NodeId", U(id)},
                          {"ParentId", U(parent)},
                          {"TreeSize", U(size)},
                          {"Offset", D(std::move(offsets))}}));
        return id;
    };
    // A tree size counts the node itself: 30 bones and three nodes above them make 33 here, then
    // 32 and 31. The all-ones parent marks a node that has none.
    node("Root", 0xFFFFFFFFu, kBones + 3, {});
    node("Character", 0, kBones + 2, {});
    node("Skeleton", 1, kBones + 1, {});
    // Pre-order of the binary tree.
    std::vector<std::uint32_t> stack{0};
    // Node 2 is "Skeleton", the parent bone 0 keeps. The other entries are overwritten when their
    // parent is visited, before the bone itself is popped.
    std::vector<std::uint32_t> parentId(kBones, 2);
    while (!stack.empty()) {
        const std::uint32_t b = stack.back();
        stack.pop_back();
        ids[b] = node("b" + std::to_string(b), parentId[b], sizes[b], {{"BonePos", U(b)}, {"BoneRot", U(b)}});
        // The right child goes on the stack first so that the left one comes off first: b0, b1,
        // b3, b7. Each subtree then occupies a contiguous run of nodes, as long as its TreeSize.
        for (std::uint32_t c : {2 * b + 2, 2 * b + 1})
            if (c < kBones) {
                parentId[c] = ids[b];
                stack.push_back(c);
            }
    }
    // The first argument of Bin matches the element size: 12 bytes for three floats, 16 below for
    // four, and 2 for a 16-bit slot.
    const CTree posBlock =
        D({{"Type", Id("RawFloatSample")}, {"Data", Bin(12, Bytes(pos))}, {"Offset", Bin(2, Bytes(slots))}});
    const CTree rotBlock =
        D({{"Type", Id("RawFloatSample")}, {"Data", Bin(16, Bytes(rot))}, {"Offset", Bin(2, Bytes(slots))}});
    return D({{"Properties", D({{"Version", U(7)}, {"framerate", U(kFps)}, {"duration", U(kSamples)}})},
              {"AnmHeader", A(head)},
              {"AnmData", D({{"BonePos", posBlock}, {"BoneRot", rotBlock}})},
              {"AnmStatic", D({})}});
}

std::unique_ptr<CBenchAnim> LoadAnim(const CTree& doc)
{
    auto anim = std::make_unique<CBenchAnim>();
    CImage image(doc);
    CRawDoc raw;
    const qor::resFileId file("anims/", "bench", "qdf");
    const qor::anm::TAnimSource source{file, &StartModule()};
    BenchRequire(image.Install(raw) && anim->Parse(raw, qor::dtl::any_ptr(&source)), "animation");
    // When the animation still uses the raw document's block, that block must stay alive; it is
    // freed here only if the animation ended up with a different one.
    if (anim->GetBlock() != raw.GetBlock()) raw.FreeData();
    return anim;
}

// A scene object "hero" > "Skeleton" > the bones.
struct THero {
    qor::gfx::CScnObj* obj = qor::vyn::mem::New<qor::gfx::CScnObj>();
    std::vector<qor::gfx::CHierarchyNode*> bones;
    THero()
    {
        // This reference is the one the destructor releases, after End.
        obj->AddRef();
        auto* root = qor::vyn::mem::New<qor::gfx::CHierarchyRoot>(obj, THStr("hero"));
        BenchRequire(static_cast<qor::gfx::CScnFrame*>(obj)->Init(THStr("hero"), root), "object");
        obj->SetFlags(obj->GetFlags() | qor::gfx::kFrameVisible);
        auto* skeleton = Bone("Skeleton", root);
        // The parent (b - 1) / 2 is already in the vector when bone b is made, so the order of
        // creation matters. The names have to equal those written by Doc.
        for (std::uint32_t b = 0; b < kBones; ++b)
            bones.push_back(Bone(("b" + std::to_string(b)).c_str(), b == 0 ? skeleton : bones[(b - 1) / 2]));
    }
    ~THero()
    {
        obj->End();
        obj->Release();
    }
    static qor::gfx::CHierarchyNode* Bone(const char* name, qor::gfx::CHierarchyNode* parent)
    {
        auto* n = qor::gfx::CScnFrame::AddChild(THStr(name), qor::gfx::IdentityAffine(), {1, 1, 1}, parent);
        BenchRequire(n != nullptr, "bone");
        return n;
    }
};

void LayerList(benchmark::State& state)
{
    StartModule();
    // The three animations are declared outside the inner block so that they outlive the hero and
    // the layers playing them.
    auto base = LoadAnim(Doc(0.0f));
    auto arms = LoadAnim(Doc(1.0f));
    auto head = LoadAnim(Doc(2.0f));
    {
        THero hero;
        auto* list = static_cast<qor::gfx::CAnimLayerList*>(hero.obj->CreateDefaultAnimController(false));
        BenchRequire(list != nullptr, "layer list");
        qor::anmSourceInfo loop;
        BenchRequire(list->GetBase()->SetAnimation(qor::res::CResRef(base.get()), loop) != 0, "base animation");
        qor::gfx::CAnimLayer* a = list->CreateLayer(THStr("arms"), 0.5f);
        qor::gfx::CAnimLayer* h = list->CreateLayer(THStr("head"), 0.25f);
        BenchRequire(a && h, "layers");
        BenchRequire(a->SetAnimation(qor::res::CResRef(arms.get()), loop, 0, 0) != 0, "layer animation");
        BenchRequire(h->SetAnimation(qor::res::CResRef(head.get()), loop, 0, 0) != 0, "layer animation");
        hero.obj->Update(16, 0);
        // The layers move the bones away from the base animation's keys.
        const float x = hero.bones[0]->GetLocalPos().x;
        // On the first 16 ms the time lies between keys 0 and 1, where the base alone would put
        // bone 0 at x 0 to 0.1 and the "head" animation alone at 2.0 to 2.1. A value between those
        // ranges shows that layers took part.
        BenchRequire(x > 0.1f && x < 2.0f, "blended bones");
        for (auto _ : state) {
            hero.obj->Update(16, 0);
            benchmark::DoNotOptimize(hero.bones.back()->GetLocalPos().x);
        }
        // Detaches the controller while the object and the animations it plays still exist.
        hero.obj->SetAnimController(nullptr);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kBones);
}
BENCHMARK(LayerList);

#if QOR_HAVE_CAL3D
void Peer_Cal3dMixer(benchmark::State& state)
{
    CalCoreModel core("scnanim_bench");
    auto* skeleton = new CalCoreSkeleton();
    core.setCoreSkeleton(skeleton);
    for (std::uint32_t b = 0; b < kBones; ++b) {
        auto* bone = new CalCoreBone("b" + std::to_string(b));
        // Cal3D marks a root bone with parent -1. The links are needed in both directions, so the
        // parent also gets the child's id below.
        bone->setParentId(b == 0 ? -1 : int((b - 1) / 2));
        bone->setCoreSkeleton(skeleton);
        const int id = skeleton->addCoreBone(bone);
        if (b > 0) skeleton->getCoreBone(int((b - 1) / 2))->addChildId(id);
    }
    // Has to follow the linking, since it walks from the root bones down through the child ids.
    skeleton->calculateState();
    const float duration = float(kSamples) / float(kFps);
    int ids[3];
    for (int a = 0; a < 3; ++a) {
        auto* animation = new CalCoreAnimation();
        // The actions last far longer than the run: they keep playing.
        animation->setDuration(a == 0 ? duration : 1.0e7f);
        for (std::uint32_t b = 0; b < kBones; ++b) {
            auto* track = new CalCoreTrack();
            track->create();
            // Relies on bones having been added in index order, which makes Cal3D's bone id equal
            // to b.
            track->setCoreBoneId(int(b));
            for (std::uint32_t k = 0; k < kSamples; ++k) {
                auto* key = new CalCoreKeyframe();
                key->create();
                key->setTime(float(k) / float(kFps));
                // The animation's index serves as the shift, giving 0, 1 and 2 as in LayerList.
                const Vec3 p = KeyPos(b, k, float(a));
                const Quat q = KeyRot(b, k, float(a));
                key->setTranslation(CalVector(p.x, p.y, p.z));
                key->setRotation(CalQuaternion(q.x, q.y, q.z, q.w));
                track->addCoreKeyframe(key);
            }
            animation->addCoreTrack(track);
        }
        ids[a] = core.addCoreAnimation(animation);
        BenchRequire(ids[a] >= 0, "cal3d animation");
    }
    {
        // The model refers to the core model, so the inner block ends its life first.
        CalModel model(&core);
        CalMixer* mixer = model.getMixer();
        BenchRequire(mixer->blendCycle(ids[0], 1.0f, 0.0f), "cal3d cycle");
        // With no fade in, the action has its full weight from the first update.
        BenchRequire(mixer->executeAction(ids[1], 0.0f, 0.0f, 0.5f, false), "cal3d action");
        BenchRequire(mixer->executeAction(ids[2], 0.0f, 0.0f, 0.25f, false), "cal3d action");
        for (auto _ : state) {
            // Advances times and weights; updateSkeleton then blends the tracks at those times, so
            // the order matters.
            mixer->updateAnimation(0.016f);
            mixer->updateSkeleton();
            benchmark::DoNotOptimize(model.getSkeleton()->getVectorBone().back());
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kBones);
}
BENCHMARK(Peer_Cal3dMixer);
#endif

// Callback target that counts its calls, so that the benchmark can prove none happened.
struct TNoop {
    void On(qor::gfxAnimation, const qor::TAnimEvent&, const qor::dtl::any&) { ++mCalls; }
    int mCalls = 0;
};

void Dispatch(benchmark::State& state)
{
    StartModule();
    const auto reached = static_cast<int>(state.range(0));
    auto walk = LoadAnim(Doc(0.0f)); // 2000 ms
    {
        THero hero;
        auto* anim = qor::vyn::mem::New<qor::gfx::CHierarchyAnim>();
        qor::gfxAnimation handle(anim);
        // The cast holds because THero gave the object a CHierarchyRoot as its root node.
        BenchRequire(
            anim->Init(hero.obj->GetNode() ? static_cast<qor::gfx::CHierarchyRoot*>(hero.obj->GetNode()) : nullptr),
            "bound animation");
        qor::anmSourceInfo loop;
        const int instance = handle.SetAnimation(qor::res::CResRef(walk.get()), loop);
        BenchRequire(instance != 0, "animation");
        // One event per lap, reached `reached` times.
        BenchRequire(handle.RegisterAnimEvent(instance, 100) != 0, "event");
        qor::CAnimEventDispatcher dispatcher;
        TNoop noop;
        // A registration that stays pending: its time lies past the lap.
        BenchRequire(dispatcher.RegisterOnAnimTime(qor::dtl::bind_method<&TNoop::On>(&noop), handle, instance, 1000000,
                                                   qor::dtl::any()) != 0,
                     "registration");
        // All laps run before timing and without a dispatch in between, so the first timed pass
        // meets the whole backlog.
        for (int lap = 0; lap < reached; ++lap) anim->UpdateTime(2000, *std::make_unique<qor::anm::TTransform>());
        for (auto _ : state) {
            dispatcher.Dispatch();
            benchmark::DoNotOptimize(noop.mCalls);
        }
        // A call would mean the pending registration had fired and the loop had timed callbacks as
        // well.
        BenchRequire(noop.mCalls == 0, "nothing fires");
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}
BENCHMARK(Dispatch)->Arg(10)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
