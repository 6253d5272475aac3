// The engine's debug tools.
//
// Debug skeleton: one Render of a 100-bone hierarchy shown as boxes along the
// bones with a sphere at every child joint (up convention Y, so the drawn
// transforms carry the turn), into a debug-draw object's queues, which are
// emptied after each frame. Peer: the same walk over the same nodes with the
// transforms and quaternion maths written with glm (Debian libglm-dev) --
// the turn about the object's root, the parent's rotation as a quaternion,
// the box turned onto the bone -- handing the same boxes and spheres to the
// same debug-draw object. Target ratio (ours / peer): at most 1.2;
// measured 0.98 to 1.07 (Release, clang, loaded machine): the drawing
// object's tessellation takes most of either frame.
//
// "FindObject": the graphics console command's search of a scene group of
// 5,000 objects ("obj0" to "obj4999") for the names that begin with "OBJ49"
// (111 of them), walking the group's frames. Peer: a strncasecmp loop over
// the same 5,000 names held in a vector, collecting the same objects.
// Target ratio: at most 1.5; measured 1.0 to 1.1 (Release, clang, loaded
// machine). The walk is bound by its instructions, not by the node, frame
// and name lines it reads (a flat listing of the nodes and fetching a
// batch's frames ahead both measured no better): most of them went into
// folding both texts' bytes for every compare (1.9 to 2.0). The matcher now
// works out the searched text's bytes once, as the one or two bytes a name
// may have at each place, and compares a name's bytes as they are.
//
// "NameBeginning": the console commands' name matcher (CNameBeginning) alone over
// 5,000 object names of a scene, counting those that begin with a searched
// text in any letter case. Peer: the same loop with the C library's
// strncasecmp over the searched length. Target ratio (ours / peer): at most
// 1.5 (as for the search); measured 0.46 to 0.53 (Release, clang, loaded
// machine): the search compares in line where the C library calls out and
// consults the locale.
#include "BenchRequire.h"
#include <benchmark/benchmark.h>

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/TransformMath.h"
#include "gfx/gui/CGuiDebugObj.h"
#include "gut/anm/dbg/DebugSkeleton.h"
#include "gut/dbg/GfxDbgCommands.h"
#include "gut/dbg/NameBeginning.h"
#include "vyn/GuiDebug.h"
#include "vyn/mem/memory.h"
#include "vyn/vyn.h"

namespace {

using qor::GVec3;
using qor::GVec4;
using qor::gfx::CGuiDebugObj;
using qor::gfx::CHierarchyNode;

constexpr int kBones = 100;

// An object whose 100 bones form a tree (bone i under bone (i - 1) / 2), each
// offset and turned a little differently, so that every bone needs its
// box turned.
struct TRig {
    qor::gfx::CScnObj* mObj = nullptr;
    TRig()
    {
        mObj = qor::vyn::mem::New<qor::gfx::CScnObj>();
        mObj->AddRef();
        auto* root = qor::vyn::mem::New<qor::gfx::CHierarchyRoot>(mObj, qor::gfx::THStr("rig"));
        BenchRequire(static_cast<qor::gfx::CScnFrame*>(mObj)->Init(qor::gfx::THStr("rig"), root), "the rig starts");
        std::vector<CHierarchyNode*> bones;
        for (int i = 0; i < kBones; ++i) {
            CHierarchyNode* parent = i == 0 ? static_cast<CHierarchyNode*>(root) : bones[(i - 1) / 2];
            const float a = 0.1f * float(i % 7) + 0.05f;
            const qor::gfx::TQuatf q{std::sin(a * 0.5f) * 0.6f, std::sin(a * 0.5f) * 0.8f, 0.0f, std::cos(a * 0.5f)};
            qor::gfx::TAffinef t{qor::gfx::QuatToMatrix(q),
                                 GVec3<float>(0.1f * float(i % 3), 0.3f + 0.01f * float(i % 5), 0.05f * float(i % 4))};
            const std::string name = "b" + std::to_string(i);
            CHierarchyNode* bone =
                qor::gfx::CScnFrame::AddChild(qor::gfx::THStr(name.c_str()), t, GVec3<float>(1, 1, 1), parent);
            BenchRequire(bone != nullptr, "every bone is made");
            bones.push_back(bone);
        }
    }
    ~TRig()
    {
        mObj->End();
        mObj->Release();
    }
};

CGuiDebugObj* MakeDebugObj()
{
    BenchRequire(qor::vyn::Init(nullptr), "the runtime core starts");
    CGuiDebugObj* d = qor::vyn::mem::New<CGuiDebugObj>(nullptr, CGuiDebugObj::HStr());
    d->AddRef();
    qor::vyn::dbg::AddGuiDebug(d);
    return d;
}

void DropDebugObj(CGuiDebugObj* d)
{
    qor::vyn::dbg::RemoveGuiDebug(d);
    d->Release();
}

glm::mat3 ToGlm(const qor::GMat3x3<float>& m)
{
    glm::mat3 g;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) g[c][r] = m(r, c);
    return g;
}

// The peer's frame: the same walk, boxes and spheres, its maths in glm.
void PeerRender(CHierarchyNode* root, const glm::quat& turn, CGuiDebugObj& d)
{
    const qor::gfx::TAffinef rg = root->GetGlobal();
    const glm::mat3 rootRot = ToGlm(rg.mRot);
    const glm::vec3 rootPos(rg.mPos.x, rg.mPos.y, rg.mPos.z);
    const glm::mat3 dRot = rootRot * glm::mat3_cast(turn) * glm::inverse(rootRot);
    const glm::vec3 dPos = rootPos - dRot * rootPos;
    const GVec4<float> boxLine{0, 0, 1, 1}, fill{0, 0, 1, 1}, sphereLine{0, 1, 0, 1}, none{0, 0, 0, 0};
    const CHierarchyNode* end = root->End();
    for (const CHierarchyNode* node = root; node && node != end; node = CHierarchyNode::Next(node)) {
        const CHierarchyNode* parent = node->GetParent();
        if (!parent || parent->GetRoot() != node->GetRoot()) continue;
        const qor::gfx::TAffinef c = node->GetGlobal();
        const qor::gfx::TAffinef p = parent->GetGlobal();
        const glm::vec3 pc = dRot * glm::vec3(c.mPos.x, c.mPos.y, c.mPos.z) + dPos;
        // A parent above the object's root is not turned.
        const glm::mat3 parentRot = node == root ? ToGlm(p.mRot) : dRot * ToGlm(p.mRot);
        const glm::vec3 pp = node == root ? glm::vec3(p.mPos.x, p.mPos.y, p.mPos.z)
                                          : dRot * glm::vec3(p.mPos.x, p.mPos.y, p.mPos.z) + dPos;
        glm::quat q = glm::normalize(turn * glm::normalize(glm::quat_cast(parentRot)));
        const glm::vec3 dv = pc - pp;
        const float length = glm::length(dv);
        if (length > 0.001f) {
            const glm::vec3 u = dv / length;
            const glm::vec3 x = glm::normalize(glm::mat3_cast(q)[0]);
            const float cs = glm::dot(x, u);
            if (std::fabs(cs - 1.0f) > 0.001f && std::fabs(cs + 1.0f) > 0.001f)
                q = glm::normalize(glm::angleAxis(std::acos(cs), glm::normalize(glm::cross(x, u))) * q);
        }
        const glm::mat3 m = glm::mat3_cast(q);
        const glm::vec3 mid = (pc + pp) * 0.5f;
        const qor::GMat3x4<float> frame{
            {m[0][0], m[1][0], m[2][0], mid.x, m[0][1], m[1][1], m[2][1], mid.y, m[0][2], m[1][2], m[2][2], mid.z}};
        d.DrawBox(frame, GVec3<float>(length * 0.5f, 0.01f, 0.01f), boxLine, fill);
        d.DrawSphere(GVec3<float>(pc.x, pc.y, pc.z), 0.01f, 4, 4, sphereLine, none);
    }
}

const glm::quat& PeerTurn()
{
    static const glm::quat sTurn(0.70710700f, 0.70710700f, 0.0f, 0.0f); // w, x, y, z
    return sTurn;
}

void BM_DebugSkeletonRender_Engine(benchmark::State& state)
{
    CGuiDebugObj* d = MakeDebugObj();
    {
        TRig rig;
        qor::gutDebugSkeleton skeleton(rig.mObj);
        skeleton.SetShowType(qor::CDebugSkeleton::eShowBones);
        skeleton.SetUpConvention(qor::CDebugSkeleton::eUpY);
        for (auto _ : state) {
            skeleton.Render();
            d->Reset();
        }
    }
    DropDebugObj(d);
    state.SetItemsProcessed(state.iterations() * kBones);
}

void BM_DebugSkeletonRender_Glm(benchmark::State& state)
{
    CGuiDebugObj* d = MakeDebugObj();
    {
        TRig rig;
        for (auto _ : state) {
            PeerRender(rig.mObj->GetNode(), PeerTurn(), *d);
            d->Reset();
        }
    }
    DropDebugObj(d);
    state.SetItemsProcessed(state.iterations() * kBones);
}

constexpr int kObjects = 5000;
constexpr const char* kSearched = "OBJ49";

// A world with one group of kObjects debug objects, and their names.
struct TScene {
    qor::gfx::CWorld* mWorld = nullptr;
    qor::gfx::CScnGrp* mGroup = nullptr;
    std::vector<std::string> mNames;
    std::vector<qor::gfx::CScnObj*> mObjects;
    TScene()
    {
        BenchRequire(qor::vyn::Init(nullptr), "the runtime core starts");
        mWorld = qor::vyn::mem::New<qor::gfx::CWorld>();
        mWorld->AddRef();
        mGroup = mWorld->CreateGroup(qor::gfx::THStr("scene"), qor::res::CResLock(), nullptr, true);
        BenchRequire(mGroup != nullptr, "the group is made");
        mGroup->AddRef();
        for (int i = 0; i < kObjects; ++i) {
            mNames.push_back("obj" + std::to_string(i));
            qor::gfx::CScnObj* o = mGroup->CreateDbgObject(qor::gfx::THStr(mNames.back().c_str()), qor::res::CResRef());
            BenchRequire(o != nullptr, "every object is made");
            mObjects.push_back(o);
        }
    }
    ~TScene()
    {
        mGroup->Release();
        mWorld->Release();
    }
};

std::size_t PeerFind(const TScene& scene, const char* searched, std::vector<qor::gfx::CScnObj*>& out)
{
    out.clear();
    const std::size_t n = std::strlen(searched);
    for (std::size_t i = 0; i < scene.mNames.size(); ++i)
        if (::strncasecmp(scene.mNames[i].c_str(), searched, n) == 0) out.push_back(scene.mObjects[i]);
    return out.size();
}

void BM_FindObject_Engine(benchmark::State& state)
{
    TScene scene;
    const qor::gfxScnFrame root(scene.mGroup);
    qor::dtl::vector<qor::gfxScnObj> matches;
    std::vector<qor::gfx::CScnObj*> peer;
    qor::CGfxDbgCommands::FindObjects(root, kSearched, matches);
    BenchRequire(matches.size() == PeerFind(scene, kSearched, peer) && matches.size() == 111, "both find the same");
    for (unsigned i = 0; i < matches.size(); ++i) BenchRequire(matches[i].Get() == peer[i], "in the same order");
    for (auto _ : state) {
        matches.clear();
        qor::CGfxDbgCommands::FindObjects(root, kSearched, matches);
        benchmark::DoNotOptimize(matches.size());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_FindObject_Strncasecmp(benchmark::State& state)
{
    TScene scene;
    std::vector<qor::gfx::CScnObj*> matches;
    matches.reserve(kObjects);
    for (auto _ : state) benchmark::DoNotOptimize(PeerFind(scene, kSearched, matches));
    state.SetItemsProcessed(state.iterations() * kObjects);
}

BENCHMARK(BM_DebugSkeletonRender_Engine);
BENCHMARK(BM_DebugSkeletonRender_Glm);
BENCHMARK(BM_FindObject_Engine);
BENCHMARK(BM_FindObject_Strncasecmp);

constexpr int kNames = 5000;

// A scene's object names: players' parts, props and lights, in mixed letter
// case, so that most names share a few leading letters with the searched
// text and the search is not decided by the first byte alone.
const std::vector<std::string>& SceneNames()
{
    static const std::vector<std::string> sNames = [] {
        const char* kinds[] = {"Skater", "skater", "SKATE", "Stick", "Puck", "Light", "Board", "Net"};
        const char* parts[] = {"_Arm", "_Leg", "_Head", "_Blade", "_Spot", "_Glass", "_Post", "_Mesh"};
        std::vector<std::string> names;
        names.reserve(kNames);
        char text[64];
        for (int i = 0; i < kNames; ++i) {
            std::snprintf(text, sizeof text, "%s%03d%s", kinds[i % 8], i / 8, parts[(i / 3) % 8]);
            names.emplace_back(text);
        }
        return names;
    }();
    return sNames;
}

std::vector<const char*> NamePointers()
{
    std::vector<const char*> out;
    for (const std::string& n : SceneNames()) out.push_back(n.c_str());
    return out;
}

constexpr const char* kNameSearched = "skater04";

void BM_NameBeginning_Engine(benchmark::State& state)
{
    const std::vector<const char*> names = NamePointers();
    const qor::CNameBeginning searched(kNameSearched);
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (const char* name : names) found += searched.Matches(name) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    BenchRequire(found == 20, "the name search found another number of names");
    state.SetItemsProcessed(state.iterations() * kNames);
}

void BM_NameBeginning_Strncasecmp(benchmark::State& state)
{
    const std::vector<const char*> names = NamePointers();
    const char* searched = kNameSearched;
    const std::size_t length = std::strlen(searched);
    benchmark::DoNotOptimize(searched);
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (const char* name : names) found += ::strncasecmp(name, searched, length) == 0 ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    BenchRequire(found == 20, "the name search found another number of names");
    state.SetItemsProcessed(state.iterations() * kNames);
}

BENCHMARK(BM_NameBeginning_Engine);
BENCHMARK(BM_NameBeginning_Strncasecmp);

} // namespace

BENCHMARK_MAIN();
