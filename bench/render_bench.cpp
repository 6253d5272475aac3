// Render phases on hand-placed frames, each against a plain loop over the
// same input:
//  - the occlusion phase (occluders sorted nearest first, hidden occluders
//    dropped, each object tested until one hides it) with 1,000 objects and
//    1, 8 or 32 walls, against a loop that tests every object against every
//    wall; merging is off so that both must keep the same objects;
//  - the light phase with 100 point lights, 1,000 objects and two lights per
//    object, against a loop that ranks every light per object with
//    std::partial_sort and groups equal sets in a std::map;
//  - the sorted phase drawing 1,000 or 10,000 half-transparent quads by depth into a
//    256 x 256 target on a headless context, against one vertex buffer of
//    the same quads, ordered once, drawn with one draw call (no sorting, no
//    per-object work) on the same context. Both draw with the same state:
//    blending, and a depth test against a cleared 16-bit depth buffer that
//    is not written (the phase's target gives a colour texture a depth
//    buffer, and its blended material tests depth).
// Before timing each pair builds one frame and must agree (the pictures
// within one step per channel).

#include "BenchRequire.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "BinDoc.h"
#include "dtl/refcount.h"
#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/base/StateManagerBase.h"
#include "gl_root.h"
#include "geometry_res_fixture.h"
#include "gfx/api/CScene.h"
#include "gfx/root/gfxAPI.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/math/mat3x4.h"
#include "gfx/renderservices/phases/CSimpleRenderPhase.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "res/CQDFFactory.h"
#include "res/CResManager.h"
#include "res/ResFormat.h"
#include "res/parser.h"
#include "res/util_io.h"
#include "sal/display/ScreenInfo.h"
#include "sal/display/egl/Display.h"
#include "sal/egl/EGLContext.h"
#include "sal/gles/gl.h"
#include "vyn/streams/MemInputStream.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CScnOccluder.h"
#include "gfx/renderservices/phases/RenderStats.h"
#include "gfx/api/TRenderData.h"
#include "gfx/renderservices/phases/CLightPhase.h"
#include "gfx/renderservices/phases/COcclusionPhase.h"
#include "gfx/spatial/CSpatialNode.h"
#include "phy/col/FixedDir.h"
#include "vyn/mem/memory.h"
#include "vyn/vyn.h"

using namespace qor;
using namespace qor::gfx;

namespace {

using V3 = GVec3<float>;
using qortest::CBinDoc;

constexpr unsigned kObjects = 1000;
constexpr unsigned kLights = 100;

// A small deterministic generator: the same scene every run.
struct TRand {
    unsigned s = 12345;
    // A linear congruential step that wraps at 32 bits. The upper 24 bits over 2^24 give a value
    // from 0 up to but not including 1, which a float holds exactly. The first call gives 342300 /
    // 16777216, about 0.0204.
    float Next()
    {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / 16777216.0f;
    }
};

phy::col::FixedVol<float> Box(V3 c, float h)
{
    // Starts empty and grows by the eight corners of a cube around c with half-size h. The bits of
    // k choose the signs: k = 5 (101) is +h in x, -h in y, +h in z.
    auto v = phy::col::FixedVol<float>::Empty();
    for (unsigned k = 0; k < 8; ++k)
        phy::col::FixedDir::AddToRanges(
            V3{c.x + ((k & 4) ? h : -h), c.y + ((k & 2) ? h : -h), c.z + ((k & 1) ? h : -h)}, v.mRanges);
    return v;
}

// Frames with free-standing spatial nodes; detached before they go.
struct TScene {
    // frames and nodes own what they hold; the lists below are plain pointers to the same frames,
    // valid while the scene lives.
    std::vector<dtl::CRefPtr<CScnFrame>> frames;
    std::vector<std::unique_ptr<CSpatialNode>> nodes;
    std::vector<const CScnFrame*> objects, lights;
    std::vector<CScnOccluder*> walls;
    dtl::vector<const CScnFrame*> all;

    ~TScene()
    {
        // nodes is declared after frames and so destroyed first; without this the frames would
        // still point at dead nodes.
        for (auto& f : frames) f->SetSpatialNode(nullptr);
    }
    // Hands f to frames and gives it a node whose volume is set by hand, so that the phases can
    // run without a spatial manager. at is the centre and h the half-size.
    template <class T> T* Place(T* f, V3 at, float h)
    {
        frames.emplace_back(f);
        nodes.push_back(std::make_unique<CSpatialNode>(f));
        nodes.back()->mVol = Box(at, h);
        f->SetSpatialNode(nodes.back().get());
        return f;
    }
};

const V3 kEye{0, 0, 1.5f};

// Walls on a ring 10 to 20 units out, objects 5 to 60 units out.
void BuildOcclusion(TScene& s, unsigned walls)
{
    // A new generator with the fixed seed, so the engine's and the plain benchmark build the same
    // scene for the same number of walls.
    TRand r;
    for (unsigned i = 0; i < walls; ++i) {
        // Even spacing with a half step: 8 walls stand 45 degrees apart, the first at 22.5; a
        // single wall stands at 180.
        const float a = 6.2831853f * (static_cast<float>(i) + 0.5f) / static_cast<float>(walls);
        const float d = 10.f + 10.f * r.Next(), w = 2.f + 4.f * r.Next();
        // t runs along the wall and is half its length (2 to 6), n below points away from the eye
        // and is the wall's thickness of 0.5; the four points go round that footprint.
        const V3 c{d * std::cos(a), d * std::sin(a), 0}, t{-std::sin(a) * w, std::cos(a) * w, 0};
        const V3 n{std::cos(a) * 0.5f, std::sin(a) * 0.5f, 0};
        const V3 pts[4] = {{c.x - t.x, c.y - t.y, 0},
                           {c.x + t.x, c.y + t.y, 0},
                           {c.x + t.x + n.x, c.y + t.y + n.y, 0},
                           {c.x - t.x + n.x, c.y - t.y + n.y, 0}};
        auto* o = vyn::mem::New<CScnOccluder>();
        (void)o->SetUp(pts, 4, 3.f + 3.f * r.Next());
        s.frames.emplace_back(o);
        s.walls.push_back(o);
        (void)s.all.push_back(o);
    }
    for (unsigned i = 0; i < kObjects; ++i) {
        const float a = 6.2831853f * r.Next(), d = 5.f + 55.f * r.Next();
        const CScnFrame* f = s.Place(vyn::mem::New<CScnObj>(), V3{d * std::cos(a), d * std::sin(a), 1.f}, 0.5f);
        // objects and all get the objects in the same order, which the comparison in
        // BM_Occlusion_Engine relies on.
        s.objects.push_back(f);
        (void)s.all.push_back(f);
    }
}

// The plain loop: every wall seen from the eye, every object against every
// wall until one hides it.
void PlainOcclusion(const TScene& s, std::vector<const CScnFrame*>& kept)
{
    kept.clear();
    std::vector<CScnOccluder*> seen;
    // UpdateObserver prepares the wall for this eye and has to come before IsOccluded; walls it
    // refuses are left out.
    for (CScnOccluder* o : s.walls)
        if (o->UpdateObserver(kEye)) seen.push_back(o);
    for (const CScnFrame* f : s.objects) {
        bool hidden = false;
        for (const CScnOccluder* o : seen)
            if (o->IsOccluded(f->GetSpatialNode()->mVol)) {
                hidden = true;
                break;
            }
        if (!hidden) kept.push_back(f);
    }
}

void BM_Occlusion_Engine(benchmark::State& state)
{
    TScene s;
    BuildOcclusion(s, static_cast<unsigned>(state.range(0)));
    COcclusionPhase phase;
    // Set before the first Execute, since that run's result is already compared.
    rstat::Set<bool>(rstat::kHints, "MergeOccluders", false);
    phase.Execute(kEye, s.all);
    std::vector<const CScnFrame*> plain;
    PlainOcclusion(s, plain);
    // Compared as sequences: the same frames in the same order.
    if (std::vector<const CScnFrame*>(phase.GetObjects().begin(), phase.GetObjects().end()) != plain) {
        std::fprintf(stderr, "occlusion: the phase and the plain loop keep different objects\n");
        std::abort();
    }
    for (auto _ : state) {
        phase.Execute(kEye, s.all);
        // Reading the count through DoNotOptimize keeps the compiler from dropping work whose
        // result is unused.
        benchmark::DoNotOptimize(phase.GetObjects().size());
    }
    state.counters["kept"] = static_cast<double>(plain.size());
}

void BM_Occlusion_Plain(benchmark::State& state)
{
    TScene s;
    BuildOcclusion(s, static_cast<unsigned>(state.range(0)));
    std::vector<const CScnFrame*> kept;
    // Room for every object, so the timed loop does not allocate for kept.
    kept.reserve(kObjects);
    for (auto _ : state) {
        PlainOcclusion(s, kept);
        benchmark::DoNotOptimize(kept.size());
    }
}

// ---- Lights ----

void BuildLights(TScene& s)
{
    TRand r;
    for (unsigned i = 0; i < kLights; ++i) {
        auto* l = vyn::mem::New<CScnLight>();
        l->SetLightType(eLightType_Point);
        // Base 2 and a maximum of 15 to 25: in PlainLights a light has full strength nearer than
        // the first and none from the second on.
        l->SetRangeBase(2.f);
        l->SetRangeMax(15.f + 10.f * r.Next());
        l->SetEnabled(true);
        // Braced initialisers are evaluated left to right, so the draws from r keep their order
        // with any compiler.
        s.lights.push_back(s.Place(l, V3{100.f * r.Next(), 100.f * r.Next(), 3.f}, 0.1f));
    }
    for (unsigned i = 0; i < kObjects; ++i)
        s.objects.push_back(s.Place(vyn::mem::New<CScnObj>(), V3{100.f * r.Next(), 100.f * r.Next(), 1.f}, 0.5f));
}

float Dist(V3 a, V3 b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// What the plain loop keeps between frames, as the phase keeps its tables:
// after the first frame it allocates nothing.
struct TPlainLightsWork {
    std::vector<std::pair<float, const CScnLight*>> ranked;
    std::vector<const CScnFrame*> set;
    std::vector<const CScnFrame*> keys; // group g's set at [g * perObject, (g + 1) * perObject)
    std::vector<int> slots;             // open addressing from a set's hash to its group
};

// The plain loop: each object's lights, strongest first (ties to the light
// made first), the set kept in order of making, groups by set in a hash
// table. The group index of every object (-1 for none), groups numbered in
// order of first use.
void PlainLights(const TScene& s, unsigned perObject, TPlainLightsWork& w, std::vector<int>& groupOf, unsigned& groups)
{
    auto& ranked = w.ranked;
    groupOf.assign(s.objects.size(), -1);
    // A power of two at least twice the object count, so the mask below works as a modulo and a
    // free slot is left to end each probe: 1,000 objects give 2,048.
    std::size_t capacity = 16;
    while (capacity < 2 * s.objects.size()) capacity *= 2;
    w.slots.assign(capacity, -1);
    w.keys.clear();
    groups = 0;
    for (std::size_t i = 0; i < s.objects.size(); ++i) {
        const V3 c = s.objects[i]->GetSpatialNode()->GetSphere().mCenter;
        ranked.clear();
        for (const CScnFrame* f : s.lights) {
            const auto* l = static_cast<const CScnLight*>(f);
            const float d = Dist(c, f->GetSpatialNode()->GetSphere().mCenter);
            // Strength is 1 inside the base range and else falls with distance: with a maximum of
            // 20, a light 5 away has 1 - 5/20 = 0.75, and one 20 away is out. Several near lights
            // can tie at 1, and then the serial decides.
            if (d < l->GetRangeMax()) ranked.emplace_back(d < l->GetRangeBase() ? 1.f : 1.f - d / l->GetRangeMax(), l);
        }
        if (ranked.empty()) continue;
        const std::size_t n = std::min<std::size_t>(perObject, ranked.size());
        // Only the first n places need their order; the rest is not used.
        std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(n), ranked.end(),
                          [](const auto& a, const auto& b) {
                              return a.first != b.first ? a.first > b.first
                                                        : a.second->GetSerial() < b.second->GetSerial();
                          });
        auto& set = w.set;
        // Padded with nulls to perObject, so each set takes the same room in keys; an object with
        // one light in range has that light and a null.
        set.assign(perObject, nullptr);
        for (std::size_t k = 0; k < n; ++k) set[k] = ranked[k].second;
        // Sorted by serial, two objects that see the same two lights in opposite order of strength
        // get the same set. The nulls stay at the end, outside the sorted part.
        std::sort(
            set.begin(), set.begin() + static_cast<std::ptrdiff_t>(n), [](const CScnFrame* a, const CScnFrame* b) {
                return static_cast<const CScnLight*>(a)->GetSerial() < static_cast<const CScnLight*>(b)->GetSerial();
            });
        // The hash takes in addresses, so the slots can differ from run to run; the groups do not,
        // as they are numbered in the order of the objects.
        std::size_t hash = 0;
        for (const CScnFrame* f : set) hash = (hash ^ reinterpret_cast<std::uintptr_t>(f)) * 0x9E3779B97F4A7C15ull;
        for (std::size_t at = (hash >> 20) & (capacity - 1);; at = (at + 1) & (capacity - 1)) {
            const int g = w.slots[at];
            // An empty slot means the set is new: its lights are appended to keys and the next
            // number is its group.
            if (g < 0) {
                w.slots[at] = static_cast<int>(groups);
                w.keys.insert(w.keys.end(), set.begin(), set.end());
                groupOf[i] = static_cast<int>(groups++);
                break;
            }
            // Different sets can share a slot, so the stored set decides, and a mismatch moves on
            // to the next slot. Group 3 with two lights each lies at keys 6 and 7.
            if (std::equal(set.begin(), set.end(), w.keys.begin() + static_cast<std::ptrdiff_t>(g) * perObject)) {
                groupOf[i] = g;
                break;
            }
        }
    }
}

TRenderData LightData(const TScene& s)
{
    // The iterators point into the scene's vectors, so the scene must outlive the data and its
    // lists must not grow meanwhile.
    TRenderData data;
    data.Objects =
        dtl::TStrideConstIterator<const CScnFrame*>(s.objects.data(), static_cast<std::uint32_t>(s.objects.size()));
    data.Lights =
        dtl::TStrideConstIterator<const CScnFrame*>(s.lights.data(), static_cast<std::uint32_t>(s.lights.size()));
    // Has to equal the 2 passed to PlainLights, or the groups could differ.
    data.Params.Lighting.LightsPerObject = 2;
    return data;
}

void BM_Lights_Engine(benchmark::State& state)
{
    TScene s;
    BuildLights(s);
    const TRenderData data = LightData(s);
    CLightPhase phase;
    CLightPhase::CResult result;
    phase.Execute(data, result);
    std::vector<int> plain;
    unsigned plainGroups = 0;
    TPlainLightsWork work;
    PlainLights(s, 2, work, plain, plainGroups);
    // Same partition: the same number of groups, and two objects share a
    // group on one side exactly when they do on the other.
    std::map<const CScnFrame*, int> ours;
    int g = 0;
    for (const CLightPhase::CGroup* group = result.Begin(); group != result.End(); ++group, ++g)
        for (const CScnFrame* o : group->mObjects) ours[o] = g;
    std::map<int, int> pairing;
    // emplace keeps the first plain group seen for each group of the phase, and a later object
    // with another one fails. That alone would let two phase groups share a plain group; the equal
    // counts rule it out.
    bool same = result.GetCount() == plainGroups;
    for (std::size_t i = 0; same && i < s.objects.size(); ++i) {
        const auto it = ours.find(s.objects[i]);
        const int mine = it == ours.end() ? -1 : it->second;
        if ((mine < 0) != (plain[i] < 0))
            same = false;
        else if (mine >= 0)
            same = pairing.emplace(mine, plain[i]).first->second == plain[i];
    }
    if (!same) {
        std::fprintf(stderr, "lights: the phase and the plain loop group the objects differently\n");
        std::abort();
    }
    for (auto _ : state) {
        phase.Execute(data, result);
        benchmark::DoNotOptimize(result.GetCount());
    }
    state.counters["groups"] = static_cast<double>(plainGroups);
}

void BM_Lights_Plain(benchmark::State& state)
{
    TScene s;
    BuildLights(s);
    std::vector<int> groupOf;
    unsigned groups = 0;
    // Outside the loop, so its buffers are filled again and not allocated anew each time.
    TPlainLightsWork work;
    for (auto _ : state) {
        PlainLights(s, 2, work, groupOf, groups);
        benchmark::DoNotOptimize(groups);
    }
}

// ---- Sorted phase against one batched draw ----

constexpr int kTarget = 256;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// A graphics root on a headless context with mQuads objects, each a 2 x 2
// quad facing the camera (at the origin, looking along -z).
class CGLScene {
public:
    // Returns false as soon as a step fails and leaves the releasing to End, which the caller runs
    // in that case too. Files are written before the documents that name them, and InitPlain comes
    // last because it needs mColor.
    bool Init(unsigned quads)
    {
        mQuads = quads;
        {
            // A throwaway context in a scope of its own: it tells early whether a headless context
            // can be had and is gone before the display is made.
            sal::egl::CEGLContext probe;
            if (!probe.InitHeadless(16, 16)) return false;
        }
        sal::TScreenInfo screen;
        screen.mWidthPoints = kTarget;
        screen.mHeightPoints = kTarget;
        screen.mRenderFactor = 1.0f;
        sal::SetScreenInfo(screen);
        mDisplay = vyn::mem::New<sal::CDisplay>();
        mRender = vyn::mem::New<gal::CRenderAPI>(mDisplay);
        if (!mRender || !mRender->IsValid()) return false;
        BenchRequire(mRes.Init(), "resource manager");
        void* p = vyn::mem::Alloc(sizeof(res::CQDFFactory), vyn::mem::kDefaultCategory);
        (void)mRes.AddFactory(dtl::TypeId<res::CQDFFactory>(),
                              ::new (p) res::CQDFFactory(qor::vyn::io::CFileSystem::GetInstance()));
        // The process id keeps two runs at the same time out of each other's files.
        mFolder = "/tmp/qor-render-bench-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(mFolder);
        if (!mApi.Create(mRender, &mRes, qor::vyn::io::CFileSystem::GetInstance())) return false;

        geotest::TGeoDoc d;
        d.mFormat = "0x002";
        d.mSubSets = "[ " + geotest::SubSet("Body", 0, 6, 0, 4) + " ]";
        d.mIndices = geotest::U16s({0, 1, 2, 2, 1, 3});
        geotest::TBytes v;
        // Bit 0 of i gives x and bit 1 gives y, so vertex 1 is (1, -1) and vertex 2 is (-1, 1). A
        // vertex is 12 bytes, and the sphere radius 1.5 below covers the corners at 1.414.
        for (int i = 0; i < 4; ++i) v.F({(i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, 0});
        d.mVertices = v.Bin(12);
        d.mMin = geotest::Floats({-1, -1, 0});
        d.mMax = geotest::Floats({1, 1, 0});
        d.mSphere = geotest::Floats({0, 0, 0, 1.5f});
        const std::string mesh = Write("quad.geo", d.Text());
        // The tint, the blending and the missing depth write here have to match what DrawPlain
        // sets by hand, and DiffuseBlend is the pass DrawEngine looks up.
        const std::string shader = Write(
            "blend.shd",
            "{ .Constants { .Tint [ Color 1 [ 0.2 0.4 0.8 0.5 ] ] } .Programs { .Flat { .Programable { .Variations { "
            ".alphatest_none_fog_none { .FS \"precision mediump float; uniform vec4 g_vTint; void main() { "
            "gl_FragColor = g_vTint; }\" .VS \"attribute vec3 g_vPosData; uniform mat4 g_mObj2World; uniform mat4 "
            "g_mWorld2View; void main() { gl_Position = g_mWorld2View * g_mObj2World * vec4(g_vPosData, 1.0); }\" } "
            "} .Constants [ [ \"Tint\" color 1 ] ] } } } .PixelModes { .M { .BlendMode Modulate .DepthWrite 0 "
            ".CullFace None } } .Variations [ [ Flat M ] ] .Passes { .DiffuseBlend (Return +0) } }");
        const std::string visual =
            Write("quad.vis", "{ .Mesh @\"" + mesh + "\" .Materials { .M { .ShaderType @\"" + shader + "\" } } }");
        std::string childs;
        TRand r;
        for (unsigned i = 0; i < mQuads; ++i) {
            const float z = -10.f - 50.f * r.Next();
            // With a 90 degree view the picture reaches |z| to each side, and centres stay within
            // 0.8 |z|, so at z = -20 a quad ends at 17 of 20 at most. With |z| from 10 on, none is
            // cut off.
            const V3 at{(2.f * r.Next() - 1.f) * -z * 0.8f, (2.f * r.Next() - 1.f) * -z * 0.8f, z};
            mPlaces.push_back(at);
            childs += ".o" + std::to_string(i) + " { .Type 'Object' .Properties { .Position [ " + std::to_string(at.x) +
                      " " + std::to_string(at.y) + " " + std::to_string(at.z) + " ] } .Visuals { .v @\"" + visual +
                      "\" } } ";
        }
        const std::string doc = "{ .Scene { .Childs { " + childs + " } } }";
        mDoc = std::make_unique<CBinDoc>();
        vyn::CMemInputStream in(doc.data(), static_cast<unsigned>(doc.size()));
        if (!res::CTextParser::Load(&in, *mDoc)) return false;
        mScene = gfxWorld(mApi.Get()->GetWorld()).CreateScene(HStr("bench"));
        mGroup = gfxScnGrp(mApi.Get()->GetWorld()->CreateGroup(
            HStr("g"), res::CResLock(static_cast<const res::CRes*>(mDoc.get())), nullptr, false));
        if (!mScene.IsOk() || !mGroup.IsOk()) return false;
        mScene.AddGroup(mGroup);
        mScene.Get()->UpdateForRender(16);
        (void)mScene.Get()->GetSpatialMgr()->Update();
        for (unsigned i = 0; i < mQuads; ++i) {
            // Found by name to put mObjects in the order of mPlaces; a missing child fails the
            // set-up.
            const CScnFrame* f = mGroup.Get()->FindChild(HStr(("o" + std::to_string(i)).c_str()), true);
            if (!f) return false;
            mObjects.push_back(f);
        }
        mColor = mRender->GetRenderManager()->GetTarget(kTarget, kTarget, HStr("R8G8B8A8"), gal::EFilterType(0),
                                                        gal::EFilterType(0), gal::EWrapType(0), gal::EWrapType(0));
        return mColor && InitPlain();
    }

    unsigned Quads() const { return mQuads; }

    // Also runs after an Init that stopped half-way, hence the tests. GL objects go while the
    // context still exists, the scene lets go of its resources before the manager collects them,
    // and the render API goes before the display it was made with.
    void End()
    {
        const auto& gl = sal::gles::GL();
        if (mProgram) gl.DeleteProgram(mProgram);
        if (mVbo) gl.DeleteBuffers(1, &mVbo);
        if (mFbo) gl.DeleteFramebuffers(1, &mFbo);
        if (mDepth) gl.DeleteRenderbuffers(1, &mDepth);
        if (mColor) mRender->GetRenderManager()->ReleaseTarget(mColor);
        mObjects.clear();
        mGroup.Reset();
        mScene.Reset();
        mApi.Reset();
        mDoc.reset();
        // Repeated until it returns 0, since a freed resource may release others it used.
        while (mRes.IsInitialized() && mRes.Garbage(-1) != 0) {}
        if (mRes.IsInitialized()) mRes.Done();
        vyn::mem::Delete(mRender);
        vyn::mem::Delete(mDisplay);
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    // One frame through the sorted phase (far quads first) into the target.
    void DrawEngine()
    {
        gal::CRenderTargetBase* target = mRender->GetRenderTarget();
        const CSimpleRenderPhase::TPassEntry passes[1] = {
            {mRender->GetRenderManager()->FindPass(HStr("DiffuseBlend")), eSorter_ByZ}};
        mPhase.Execute(V3{0, 0, 0}, gla::Identity3x4(), Projection(),
                       dtl::TStrideConstIterator<const CScnFrame*>(mObjects.data(), mQuads),
                       CSimpleRenderPhase::TPassList(passes, 1), target, mColor, nullptr, gal::TColor(0, 0, 0, 1),
                       GVec4<float>{0, 0, static_cast<float>(kTarget), static_cast<float>(kTarget)});
        // Waits for the drawing, so that its time falls into the iteration that asked for it.
        sal::gles::GL().Finish();
    }

    // The same picture from one buffer and one draw.
    void DrawPlain()
    {
        const auto& gl = sal::gles::GL();
        gl.BindFramebuffer(GL_FRAMEBUFFER, mFbo);
        gl.Viewport(0, 0, kTarget, kTarget);
        gl.Disable(GL_SCISSOR_TEST);
        gl.ClearColor(0, 0, 0, 1);
        gl.ClearDepthf(1.f);
        // glClear obeys the depth mask and the scissor, so the mask is on and the scissor off for
        // the clear; the mask goes off again for the quads, which test depth without writing it.
        gl.DepthMask(GL_TRUE);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_LESS);
        gl.DepthMask(GL_FALSE);
        gl.Disable(GL_CULL_FACE);
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.UseProgram(mProgram);
        gl.Uniform4f(mColourLoc, 0.2f, 0.4f, 0.8f, 0.5f);
        gl.BindBuffer(GL_ARRAY_BUFFER, mVbo);
        // Four floats per vertex make the stride of 16 bytes; null is offset 0 in the bound
        // buffer.
        gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
        gl.EnableVertexAttribArray(0);
        gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(6 * mQuads));
        gl.Finish();
    }
    // To be called after GL calls made past the render API, before that API draws again.
    void Resync() { qorbench::ResyncDevice(mRender); }

    // mFbo wraps mColor, the texture DrawEngine also draws into, so this reads the picture of
    // whichever draw came last.
    std::vector<std::uint8_t> Read() { return qorbench::ReadFramebuffer(mFbo, kTarget); }

private:
    // Parses the text and stores it as a resource file; the path returned goes into the next
    // document. Text that does not parse gives an empty path.
    std::string Write(const std::string& name, const std::string& text)
    {
        CBinDoc doc;
        vyn::CMemInputStream in(text.data(), static_cast<unsigned>(text.size()));
        if (!res::CTextParser::Load(&in, doc)) return {};
        const std::string path = mFolder + name;
        (void)res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(path.c_str()), doc,
                           res::eCompressionNone, true);
        return path;
    }
    static GMat4x4<float> Projection()
    {
        // The matrix is stored row after row, as InitPlain reads it. A point at z = -10 gets clip
        // z 8.18 and w 10, so depth 0.818, inside the range.
        const float n = 1.f, f = 100.f; // 90 degrees, square
        return GMat4x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, (f + n) / (n - f), 2 * f * n / (n - f), 0, 0, -1, 0}};
    }
    bool InitPlain()
    {
        const auto& gl = sal::gles::GL();
        auto compile = [&gl](GLenum kind, const char* text) {
            const GLuint s = gl.CreateShader(kind);
            gl.ShaderSource(s, 1, &text, nullptr);
            gl.CompileShader(s);
            return s;
        };
        const GLuint vs = compile(GL_VERTEX_SHADER, "attribute vec4 p; void main() { gl_Position = p; }");
        const GLuint fs =
            compile(GL_FRAGMENT_SHADER, "precision mediump float; uniform vec4 c; void main() { gl_FragColor = c; }");
        mProgram = gl.CreateProgram();
        gl.AttachShader(mProgram, vs);
        gl.AttachShader(mProgram, fs);
        // Takes effect at linking, so it has to come before it.
        gl.BindAttribLocation(mProgram, 0, "p");
        gl.LinkProgram(mProgram);
        gl.DeleteShader(vs);
        gl.DeleteShader(fs);
        GLint linked = 0;
        gl.GetProgramiv(mProgram, GL_LINK_STATUS, &linked);
        if (!linked) return false;
        mColourLoc = gl.GetUniformLocation(mProgram, "c");

        // Farthest first, as the sorted phase's keys order them, once.
        std::vector<V3> order = mPlaces;
        // Squared distance from the eye, not z: (11, 0, -18) with 445 is drawn before (0, 0, -20)
        // with 400. Equal ones keep the order of making.
        std::stable_sort(order.begin(), order.end(), [](const V3& a, const V3& b) {
            return a.x * a.x + a.y * a.y + a.z * a.z > b.x * b.x + b.y * b.y + b.z * b.z;
        });
        const GMat4x4<float> proj = Projection();
        std::vector<float> clip;
        const float corners[6][2] = {{-1, -1}, {1, -1}, {-1, 1}, {-1, 1}, {1, -1}, {1, 1}};
        for (const V3& at : order)
            for (const auto& c : corners) {
                // The view is the identity, so place plus corner times the projection is the clip
                // position and the shader just passes it on. Each quad takes 6 * 4 floats, 96
                // bytes.
                const float p[4] = {at.x + c[0], at.y + c[1], at.z, 1.f};
                for (int row = 0; row < 4; ++row)
                    clip.push_back(proj.m[4 * row] * p[0] + proj.m[4 * row + 1] * p[1] + proj.m[4 * row + 2] * p[2] +
                                   proj.m[4 * row + 3] * p[3]);
            }
        gl.GenBuffers(1, &mVbo);
        gl.BindBuffer(GL_ARRAY_BUFFER, mVbo);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(clip.size() * sizeof(float)), clip.data(),
                      GL_STATIC_DRAW);
        gl.GenFramebuffers(1, &mFbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, mFbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                static_cast<const gal::CTexture*>(mColor)->GetGLName(), 0);
        // The depth buffer the phase's target attaches to a colour texture.
        gl.GenRenderbuffers(1, &mDepth);
        gl.BindRenderbuffer(GL_RENDERBUFFER, mDepth);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kTarget, kTarget);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, mDepth);
        gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
        const bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        Resync();
        return complete;
    }

    unsigned mQuads = 0;
    sal::CDisplay* mDisplay = nullptr;
    gal::CRenderAPI* mRender = nullptr;
    res::CResManager mRes;
    gfxAPI mApi;
    gfxScene mScene;
    gfxScnGrp mGroup;
    std::unique_ptr<CBinDoc> mDoc;
    std::string mFolder;
    std::vector<V3> mPlaces;
    std::vector<const CScnFrame*> mObjects;
    gal::CTextureBase* mColor = nullptr;
    CSimpleRenderPhase mPhase;
    GLuint mProgram = 0, mVbo = 0, mFbo = 0, mDepth = 0;
    GLint mColourLoc = -1;
};

// One scene at a time (each has its own display and context), made for the
// quad count asked and checked once against the plain draw.
CGLScene* gScene = nullptr;
bool gNoContext = false;

CGLScene* GLScene(benchmark::State& state)
{
    const auto quads = static_cast<unsigned>(state.range(0));
    // Calls with the same count reuse the scene. Another count ends the old one first, and after
    // one failure no further attempt is made.
    if (!gNoContext && (!gScene || gScene->Quads() != quads)) {
        if (gScene) {
            gScene->End();
            delete gScene;
            gScene = nullptr;
        }
        auto* s = new CGLScene();
        if (s->Init(quads)) {
            s->DrawEngine();
            const std::vector<std::uint8_t> ours = s->Read();
            s->DrawPlain();
            const std::vector<std::uint8_t> plain = s->Read();
            // Before anything else uses the engine, for DrawPlain was the last to draw.
            s->Resync();
            for (std::size_t i = 0; i < ours.size(); ++i)
                if (std::abs(int(ours[i]) - int(plain[i])) > 1) {
                    std::fprintf(stderr, "sorted phase, %u quads: the pictures differ at byte %zu (%d against %d)\n",
                                 quads, i, ours[i], plain[i]);
                    std::abort();
                }
            gScene = s;
        } else {
            s->End();
            delete s;
            gNoContext = true;
        }
    }
    if (!gScene) state.SkipWithError("no headless OpenGL ES 2.0 context");
    return gScene;
}

void BM_SortedPhase_Engine(benchmark::State& state)
{
    CGLScene* s = GLScene(state);
    if (!s) return;
    for (auto _ : state) s->DrawEngine();
}

void BM_SortedPhase_OneDraw(benchmark::State& state)
{
    CGLScene* s = GLScene(state);
    if (!s) return;
    for (auto _ : state) s->DrawPlain();
    // After the loop, so that it is not timed, but before the next benchmark may draw with the
    // engine on the same scene.
    s->Resync();
}

} // namespace

// Drawing rows are timed on the wall clock: the software rasteriser draws in
// threads of its own, which CPU time of this thread would leave out.
BENCHMARK(BM_SortedPhase_Engine)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SortedPhase_OneDraw)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Occlusion_Engine)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_Occlusion_Plain)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_Lights_Engine);
BENCHMARK(BM_Lights_Plain);

int main(int argc, char** argv)
{
    // The benchmarks make their objects with vyn::mem, so the runtime starts before them and ends
    // after the last scene is deleted.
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
