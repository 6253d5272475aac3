// Scene objects per frame, on a headless context:
//  - update and commit: every one of 1,000 or 10,000 quad objects (each
//    turned about z) moves; the scene's spatial index refreshes their
//    volumes and re-files them, each object's render update runs, and all
//    are committed to the opaque pass (the queued draws are then drawn
//    outside the timing). Against a plain loop over flat arrays that builds
//    each world matrix, the same 18-sided volume of the turned box and one
//    draw record per object;
//  - picking: 256 rays from the camera through a grid of directions against
//    1,000 objects, each ray asking the spatial index for the objects inside
//    a thin prism around it and testing those, against a loop that tests
//    every object with every ray.
// Before timing each pair runs once and must agree: every volume within
// 1e-3 and every queued world matrix within 1e-5 of the plain loop's, and
// the same object picked (or none) for every ray.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gal/GeometryBatcher.h"
#include "gal/base/RenderTargetBase.h"
#include "geometry_res_fixture.h"
#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "gfx/spatial/CSpatialNode.h"
#include "gl_root.h"
#include "phy/col/CConvexPolytope.h"
#include "vyn/vyn.h"

using namespace qor;
using namespace qor::gfx;

namespace {

using V3 = GVec3<float>;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

struct TRand {
    unsigned s = 12345;
    float Next()
    {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / 16777216.0f;
    }
};

struct TPlace {
    V3 pos;
    numeric::TQuaternion<float> rot;
};

// Quads (x, y from -1 to 1, z = 0) facing +z, in front of a camera at the
// origin looking along -z, each turned about z.
std::vector<TPlace> Places(unsigned n)
{
    std::vector<TPlace> places;
    TRand r;
    for (unsigned i = 0; i < n; ++i) {
        const float z = -10.f - 50.f * r.Next();
        const V3 at{(2.f * r.Next() - 1.f) * -z * 0.8f, (2.f * r.Next() - 1.f) * -z * 0.8f, z};
        const float half = 3.1415927f * r.Next();
        places.push_back({at, {0.f, 0.f, std::sin(half), std::cos(half)}});
    }
    return places;
}

// n objects of one quad visual in a scene.
class CObjectScene {
public:
    bool Init(unsigned n)
    {
        if (!mRoot.Init(64, 64, "object-bench")) return false;
        const std::string mesh = mRoot.Write("quad.geo", geotest::UnitQuadDoc().Text());
        const std::string shader = mRoot.Write(
            "flat.shd",
            "{ .Constants { .Tint [ Color 1 [ 1.0 0.5 0.25 1.0 ] ] } .Programs { .Flat { .Programable { .Variations { "
            ".alphatest_none_fog_none { .FS \"precision mediump float; uniform vec4 g_vTint; void main() { "
            "gl_FragColor = g_vTint; }\" .VS \"attribute vec3 g_vPosData; uniform mat4 g_mObj2World; uniform mat4 "
            "g_mWorld2View; void main() { gl_Position = g_mWorld2View * g_mObj2World * vec4(g_vPosData, 1.0); }\" } "
            "} .Constants [ [ \"Tint\" color 1 ] ] } } } .PixelModes { .M { } } .Variations [ [ Flat M ] ] "
            ".Passes { .DiffuseOpaque (Return +0) } }");
        const std::string visual = mRoot.Write(
            "quad.vis", "{ .Mesh @\"" + mesh + "\" .Materials { .M { .ShaderType @\"" + shader + "\" } } }");
        if (mesh.empty() || shader.empty() || visual.empty()) return false;
        mPlaces = Places(n);
        std::string childs;
        for (unsigned i = 0; i < n; ++i) {
            const TPlace& p = mPlaces[i];
            childs += ".o" + std::to_string(i) + " { .Type 'Object' .Properties { .Position [ " +
                      std::to_string(p.pos.x) + " " + std::to_string(p.pos.y) + " " + std::to_string(p.pos.z) +
                      " ] .Rotation [ 0 0 " + std::to_string(p.rot.z) + " " + std::to_string(p.rot.w) +
                      " ] } .Visuals { .v @\"" + visual + "\" } } ";
        }
        const std::string text = "{ .Scene { .Childs { " + childs + " } } }";
        mDoc = std::make_unique<qortest::CBinDoc>();
        vyn::CMemInputStream in(text.data(), static_cast<unsigned>(text.size()));
        if (!res::CTextParser::Load(&in, *mDoc)) return false;
        CWorld* world = mRoot.mApi.Get()->GetWorld();
        mScene = gfxWorld(world).CreateScene(HStr("bench"));
        mGroup = gfxScnGrp(
            world->CreateGroup(HStr("g"), res::CResLock(static_cast<const res::CRes*>(mDoc.get())), nullptr, false));
        if (!mScene.IsOk() || !mGroup.IsOk()) return false;
        mScene.AddGroup(mGroup);
        for (unsigned i = 0; i < n; ++i) {
            CScnFrame* f = mGroup.Get()->FindChild(HStr(("o" + std::to_string(i)).c_str()), true);
            if (!f || f->GetType() != eFrameType_Object) return false;
            mObjects.push_back(static_cast<CScnObj*>(f));
            // The document holds the pose in text: take the one it gave.
            mPlaces[i].pos = f->GetNode()->GetLocalPos();
            mPlaces[i].rot = f->GetNode()->GetLocalRot();
        }
        mScene.Get()->UpdateForRender(16);
        if (!Spatial()->Update()) return false;
        mPass = mRoot.mRender->GetRenderManager()->FindPass(HStr("DiffuseOpaque"));
        gal::CRenderTargetBase* target = mRoot.mRender->GetRenderTarget();
        mColor = mRoot.mRender->GetRenderManager()->GetTarget(
            16, 16, HStr("R8G8B8A8"), gal::EFilterType(0), gal::EFilterType(0), gal::EWrapType(0), gal::EWrapType(0));
        if (!target || !mColor || !mPass.IsValid() || !target->PushViewport()) return false;
        mPushed = true;
        target->SetColorTarget(mColor);
        return target->Validate();
    }

    void End()
    {
        gal::CRenderTargetBase* target = mRoot.mRender ? mRoot.mRender->GetRenderTarget() : nullptr;
        if (target && mPushed) {
            target->SetColorTarget(nullptr);
            // The level below binds again at the next validation if it refuses now.
            (void)target->PopViewport();
        }
        if (mColor) mRoot.mRender->GetRenderManager()->ReleaseTarget(mColor);
        mObjects.clear();
        mGroup.Reset();
        mScene.Reset();
        mRoot.End();
        mDoc.reset();
    }

    CSpatialMgr* Spatial() const { return mScene.Get()->GetSpatialMgr(); }

    // Moves every object to its place shifted by dx along x.
    void Move(float dx)
    {
        for (unsigned i = 0; i < mObjects.size(); ++i) {
            const TPlace& p = mPlaces[i];
            mObjects[i]->GetNode()->SetLocal(V3{p.pos.x + dx, p.pos.y, p.pos.z}, p.rot);
        }
    }
    // The frame's work after the move: volumes and tree, render updates,
    // and the commit of every object into an open block of the pass.
    void UpdateAndCommit()
    {
        (void)Spatial()->Update();
        for (CScnObj* o : mObjects) o->UpdateForRender(16, 0);
        gal::CRenderTargetBase* target = mRoot.mRender->GetRenderTarget();
        if (!target->BeginBlock(mPass)) return;
        (void)CScnObj::Commit(mObjects.data(), mObjects.data() + mObjects.size(), mPass, target,
                              CScnObj::TKeyDelegate());
    }
    gal::CRenderTargetBase* Target() const { return mRoot.mRender->GetRenderTarget(); }

    qorbench::CGLRoot mRoot;
    std::unique_ptr<qortest::CBinDoc> mDoc;
    gfxScene mScene;
    gfxScnGrp mGroup;
    std::vector<TPlace> mPlaces;
    std::vector<CScnObj*> mObjects;
    galPass mPass;
    gal::CTextureBase* mColor = nullptr;
    bool mPushed = false;
};

// ---- The plain loop over flat arrays ----

struct TRange {
    float lo, hi;
};
struct TFlatVol {
    TRange r[9];
};
struct TDrawRecord {
    const GMat3x4<float>* world;
    unsigned subset;
    unsigned key;
};

GMat3x4<float> WorldOf(const V3& t, const numeric::TQuaternion<float>& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    GMat3x4<float> m;
    m(0, 0) = 1 - 2 * (y * y + z * z);
    m(0, 1) = 2 * (x * y - z * w);
    m(0, 2) = 2 * (x * z + y * w);
    m(1, 0) = 2 * (x * y + z * w);
    m(1, 1) = 1 - 2 * (x * x + z * z);
    m(1, 2) = 2 * (y * z - x * w);
    m(2, 0) = 2 * (x * z - y * w);
    m(2, 1) = 2 * (y * z + x * w);
    m(2, 2) = 1 - 2 * (x * x + y * y);
    m(0, 3) = t.x;
    m(1, 3) = t.y;
    m(2, 3) = t.z;
    return m;
}

void PlainFrame(const std::vector<TPlace>& places, float dx, std::vector<GMat3x4<float>>& worlds,
                std::vector<TFlatVol>& vols, std::vector<TDrawRecord>& draws)
{
    const float h = 0.70710677f;
    draws.clear();
    for (unsigned i = 0; i < places.size(); ++i) {
        const V3 t{places[i].pos.x + dx, places[i].pos.y, places[i].pos.z};
        const GMat3x4<float>& m = worlds[i] = WorldOf(t, places[i].rot);
        TFlatVol& v = vols[i];
        for (TRange& r : v.r) r = {1e30f, -1e30f};
        for (unsigned c = 0; c < 8; ++c) {
            const float lx = (c & 4) ? 1.f : -1.f, ly = (c & 2) ? 1.f : -1.f, lz = 0.f;
            const float px = m(0, 0) * lx + m(0, 1) * ly + m(0, 2) * lz + m(0, 3);
            const float py = m(1, 0) * lx + m(1, 1) * ly + m(1, 2) * lz + m(1, 3);
            const float pz = m(2, 0) * lx + m(2, 1) * ly + m(2, 2) * lz + m(2, 3);
            const float s[9] = {
                px, py, pz, (px + py) * h, (py - px) * h, (px + pz) * h, (pz - px) * h, (py + pz) * h, (pz - py) * h};
            for (unsigned k = 0; k < 9; ++k) {
                v.r[k].lo = std::min(v.r[k].lo, s[k]);
                v.r[k].hi = std::max(v.r[k].hi, s[k]);
            }
        }
        draws.push_back({&worlds[i], 0u, 0u});
    }
}

// One scene at a time: each has its own display and context.
CObjectScene* gScene = nullptr;
unsigned gSceneSize = 0;
bool gNoContext = false;

CObjectScene* SceneOf(benchmark::State& state, unsigned n)
{
    if (!gNoContext && (!gScene || gSceneSize != n)) {
        if (gScene) {
            gScene->End();
            delete gScene;
            gScene = nullptr;
        }
        auto* s = new CObjectScene();
        if (s->Init(n)) {
            gScene = s;
            gSceneSize = n;
        } else {
            s->End();
            delete s;
            gNoContext = true;
        }
    }
    if (!gScene) state.SkipWithError("no headless OpenGL ES 2.0 context");
    return gScene;
}

// Both sides run one frame and must agree.
void CheckUpdateAgrees(CObjectScene& s)
{
    static std::map<unsigned, bool> checked;
    if (checked[static_cast<unsigned>(s.mObjects.size())]) return;
    checked[static_cast<unsigned>(s.mObjects.size())] = true;
    const std::size_t n = s.mObjects.size();
    std::vector<GMat3x4<float>> worlds(n);
    std::vector<TFlatVol> vols(n);
    std::vector<TDrawRecord> draws;
    PlainFrame(s.mPlaces, 0.25f, worlds, vols, draws);
    s.Move(0.25f);
    s.UpdateAndCommit();
    const auto& queue = s.Target()->GetBatcher()->GetQueue();
    bool ok = queue.size() == draws.size();
    for (std::size_t i = 0; ok && i < n; ++i) {
        const phy::col::FixedVol<float>& v = s.mObjects[i]->GetSpatialNode()->mVol;
        for (unsigned k = 0; k < 9; ++k)
            ok = ok && std::fabs(v.mRanges[k].mMin - vols[i].r[k].lo) < 1e-3f &&
                 std::fabs(v.mRanges[k].mMax - vols[i].r[k].hi) < 1e-3f;
        const GMat3x4<float>* m = queue[static_cast<std::uint32_t>(i)].mPrimitive.mObject;
        ok = ok && m != nullptr;
        for (unsigned e = 0; ok && e < 12; ++e) ok = std::fabs(m->m[e] - worlds[i].m[e]) < 1e-5f;
        if (!ok) std::fprintf(stderr, "object update: object %zu differs from the plain loop\n", i);
    }
    s.Target()->EndBlock();
    if (!ok) {
        std::fprintf(stderr, "object update: %u queued against %zu records\n", queue.size(), draws.size());
        std::abort();
    }
}

void BM_ObjectFrame_Engine(benchmark::State& state)
{
    CObjectScene* s = SceneOf(state, static_cast<unsigned>(state.range(0)));
    if (!s) return;
    CheckUpdateAgrees(*s);
    unsigned frame = 0;
    for (auto _ : state) {
        s->Move(0.01f * static_cast<float>(++frame % 8));
        s->UpdateAndCommit();
        state.PauseTiming();
        s->Target()->EndBlock(); // the draws themselves are not this row's
        state.ResumeTiming();
    }
}

void BM_ObjectFrame_Plain(benchmark::State& state)
{
    const std::vector<TPlace> places = Places(static_cast<unsigned>(state.range(0)));
    std::vector<GMat3x4<float>> worlds(places.size());
    std::vector<TFlatVol> vols(places.size());
    std::vector<TDrawRecord> draws;
    draws.reserve(places.size());
    unsigned frame = 0;
    for (auto _ : state) {
        PlainFrame(places, 0.01f * static_cast<float>(++frame % 8), worlds, vols, draws);
        benchmark::DoNotOptimize(draws.data());
        benchmark::ClobberMemory();
    }
}

// ---- Picking ----

constexpr unsigned kRays = 16; // per side: kRays * kRays rays a frame

V3 RayDir(unsigned i)
{
    const float x = -0.8f + 1.6f * static_cast<float>(i % kRays) / (kRays - 1);
    const float y = -0.8f + 1.6f * static_cast<float>(i / kRays) / (kRays - 1);
    const float len = std::sqrt(x * x + y * y + 1.f);
    return {x / len, y / len, -1.f / len};
}

// Only visible objects are picked.
CSpatialMgr::TQueryInfo gPickInfo[eFrameType_Count];

const CScnObj* PickIndexed(const CSpatialMgr& spatial, const V3& o, const V3& d,
                           dtl::vector<const ISpatialFrame*>& found)
{
    // A prism a hundredth of a unit wide around the ray, cut at its origin.
    const V3 a = std::fabs(d.x) < 0.9f ? V3{1, 0, 0} : V3{0, 1, 0};
    V3 u{d.y * a.z - d.z * a.y, d.z * a.x - d.x * a.z, d.x * a.y - d.y * a.x};
    const float lu = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    u = {u.x / lu, u.y / lu, u.z / lu};
    const V3 w{d.y * u.z - d.z * u.y, d.z * u.x - d.x * u.z, d.x * u.y - d.y * u.x};
    const float eps = 0.01f;
    phy::col::CConvexPolytope prism;
    auto add = [&prism, &o](const V3& n, float off) {
        (void)prism.AddPlane(GVec4<float>{n.x, n.y, n.z, off - (n.x * o.x + n.y * o.y + n.z * o.z)});
    };
    add(u, eps);
    add({-u.x, -u.y, -u.z}, eps);
    add(w, eps);
    add({-w.x, -w.y, -w.z}, eps);
    add(d, 0.f);
    found.clear();
    if (!spatial.Query(gPickInfo, found, prism)) return nullptr;
    float dist = 3.4028235e38f;
    const CScnObj* picked = nullptr;
    for (const ISpatialFrame* f : found) {
        auto* obj = const_cast<CScnObj*>(static_cast<const CScnObj*>(static_cast<const CScnFrame*>(f)));
        if (obj->TestNearestRayCollision(o, d, dist)) picked = obj;
    }
    return picked;
}

const CScnObj* PickAll(const std::vector<CScnObj*>& objects, const V3& o, const V3& d)
{
    float dist = 3.4028235e38f;
    const CScnObj* picked = nullptr;
    for (CScnObj* obj : objects)
        if ((obj->GetFlags() & 0x1) && obj->TestNearestRayCollision(o, d, dist)) picked = obj;
    return picked;
}

CObjectScene* PickScene(benchmark::State& state)
{
    CObjectScene* s = SceneOf(state, 1000);
    if (!s) return nullptr;
    static bool checked = false;
    if (!checked) {
        checked = true;
        for (auto& q : gPickInfo) q = {0xFFFFFFFFu, 0u, 0u};
        gPickInfo[eFrameType_Object] = {0x1u, 0u, 0u};
        s->Move(0.f);
        (void)s->Spatial()->Update();
        dtl::vector<const ISpatialFrame*> found;
        unsigned hits = 0;
        for (unsigned i = 0; i < kRays * kRays; ++i) {
            const V3 d = RayDir(i);
            const CScnObj* a = PickIndexed(*s->Spatial(), V3{0, 0, 0}, d, found);
            const CScnObj* b = PickAll(s->mObjects, V3{0, 0, 0}, d);
            if (a != b) {
                std::fprintf(stderr, "picking: ray %u picks differently with the index\n", i);
                std::abort();
            }
            hits += a != nullptr;
        }
        if (hits == 0 || hits == kRays * kRays) {
            std::fprintf(stderr, "picking: %u of %u rays hit; the scene shows no contrast\n", hits, kRays * kRays);
            std::abort();
        }
        std::fprintf(stderr, "picking: %u of %u rays hit\n", hits, kRays * kRays);
    }
    return s;
}

void BM_Pick_SpatialIndex(benchmark::State& state)
{
    CObjectScene* s = PickScene(state);
    if (!s) return;
    dtl::vector<const ISpatialFrame*> found;
    for (auto _ : state)
        for (unsigned i = 0; i < kRays * kRays; ++i)
            benchmark::DoNotOptimize(PickIndexed(*s->Spatial(), V3{0, 0, 0}, RayDir(i), found));
}

void BM_Pick_BruteForce(benchmark::State& state)
{
    CObjectScene* s = PickScene(state);
    if (!s) return;
    for (auto _ : state)
        for (unsigned i = 0; i < kRays * kRays; ++i)
            benchmark::DoNotOptimize(PickAll(s->mObjects, V3{0, 0, 0}, RayDir(i)));
}

} // namespace

BENCHMARK(BM_ObjectFrame_Engine)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObjectFrame_Plain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pick_SpatialIndex)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pick_BruteForce)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (!vyn::Init(nullptr)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gScene) {
        gScene->End();
        delete gScene;
    }
    vyn::End();
    return 0;
}
