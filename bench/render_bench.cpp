// Render phases on hand-placed frames, each against a plain loop over the
// same input:
//  - the occlusion phase (occluders sorted nearest first, hidden occluders
//    dropped, each object tested until one hides it) with 1,000 objects and
//    1, 8 or 32 walls, against a loop that tests every object against every
//    wall; merging is off so that both must keep the same objects;
//  - the light phase with 100 point lights, 1,000 objects and two lights per
//    object, against a loop that ranks every light per object with
//    std::partial_sort and groups equal sets in a std::map.
// Before timing each pair builds one frame and must agree exactly.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "dtl/refcount.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CScnOccluder.h"
#include "gfx/renderservices/RenderStats.h"
#include "gfx/renderservices/TRenderData.h"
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

constexpr unsigned kObjects = 1000;
constexpr unsigned kLights = 100;

// A small deterministic generator: the same scene every run.
struct TRand {
    unsigned s = 12345;
    float Next()
    {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / 16777216.0f;
    }
};

phy::col::FixedVol<float> Box(V3 c, float h)
{
    auto v = phy::col::FixedVol<float>::Empty();
    for (unsigned k = 0; k < 8; ++k)
        phy::col::FixedDir::AddToRanges(
            V3{c.x + ((k & 4) ? h : -h), c.y + ((k & 2) ? h : -h), c.z + ((k & 1) ? h : -h)}, v.mRanges);
    return v;
}

// Frames with free-standing spatial nodes; detached before they go.
struct TScene {
    std::vector<dtl::CRefPtr<CScnFrame>> frames;
    std::vector<std::unique_ptr<CSpatialNode>> nodes;
    std::vector<const CScnFrame*> objects, lights;
    std::vector<CScnOccluder*> walls;
    dtl::vector<const CScnFrame*> all;

    ~TScene()
    {
        for (auto& f : frames)
            f->SetSpatialNode(nullptr);
    }
    template <class T>
    T* Place(T* f, V3 at, float h)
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
    TRand r;
    for (unsigned i = 0; i < walls; ++i) {
        const float a = 6.2831853f * (static_cast<float>(i) + 0.5f) / static_cast<float>(walls);
        const float d = 10.f + 10.f * r.Next(), w = 2.f + 4.f * r.Next();
        const V3 c{d * std::cos(a), d * std::sin(a), 0}, t{-std::sin(a) * w, std::cos(a) * w, 0};
        const V3 n{std::cos(a) * 0.5f, std::sin(a) * 0.5f, 0};
        const V3 pts[4] = {{c.x - t.x, c.y - t.y, 0}, {c.x + t.x, c.y + t.y, 0}, {c.x + t.x + n.x, c.y + t.y + n.y, 0},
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
    for (CScnOccluder* o : s.walls)
        if (o->UpdateObserver(kEye))
            seen.push_back(o);
    for (const CScnFrame* f : s.objects) {
        bool hidden = false;
        for (const CScnOccluder* o : seen)
            if (o->IsOccluded(f->GetSpatialNode()->mVol)) {
                hidden = true;
                break;
            }
        if (!hidden)
            kept.push_back(f);
    }
}

void BM_Occlusion_Engine(benchmark::State& state)
{
    TScene s;
    BuildOcclusion(s, static_cast<unsigned>(state.range(0)));
    COcclusionPhase phase;
    rstat::Set<bool>(rstat::kHints, "MergeOccluders", false);
    phase.Execute(kEye, s.all);
    std::vector<const CScnFrame*> plain;
    PlainOcclusion(s, plain);
    if (std::vector<const CScnFrame*>(phase.GetObjects().begin(), phase.GetObjects().end()) != plain) {
        std::fprintf(stderr, "occlusion: the phase and the plain loop keep different objects\n");
        std::abort();
    }
    for (auto _ : state) {
        phase.Execute(kEye, s.all);
        benchmark::DoNotOptimize(phase.GetObjects().size());
    }
    state.counters["kept"] = static_cast<double>(plain.size());
}

void BM_Occlusion_Plain(benchmark::State& state)
{
    TScene s;
    BuildOcclusion(s, static_cast<unsigned>(state.range(0)));
    std::vector<const CScnFrame*> kept;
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
        l->SetRangeBase(2.f);
        l->SetRangeMax(15.f + 10.f * r.Next());
        l->SetEnabled(true);
        s.lights.push_back(s.Place(l, V3{100.f * r.Next(), 100.f * r.Next(), 3.f}, 0.1f));
    }
    for (unsigned i = 0; i < kObjects; ++i)
        s.objects.push_back(s.Place(vyn::mem::New<CScnObj>(), V3{100.f * r.Next(), 100.f * r.Next(), 1.f}, 0.5f));
}

float Dist(V3 a, V3 b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)); }

// The plain loop: each object's lights, strongest first (ties to the light
// made first), the set kept in order of making, groups by set in a map. The
// group index of every object (-1 for none).
void PlainLights(const TScene& s, unsigned perObject, std::vector<int>& groupOf, unsigned& groups)
{
    std::map<std::vector<const CScnFrame*>, int> sets;
    std::vector<std::pair<float, const CScnLight*>> ranked;
    groupOf.assign(s.objects.size(), -1);
    for (std::size_t i = 0; i < s.objects.size(); ++i) {
        const V3 c = s.objects[i]->GetSpatialNode()->GetSphere().mCenter;
        ranked.clear();
        for (const CScnFrame* f : s.lights) {
            const auto* l = static_cast<const CScnLight*>(f);
            const float d = Dist(c, f->GetSpatialNode()->GetSphere().mCenter);
            if (d < l->GetRangeMax())
                ranked.emplace_back(d < l->GetRangeBase() ? 1.f : 1.f - d / l->GetRangeMax(), l);
        }
        if (ranked.empty())
            continue;
        const std::size_t n = std::min<std::size_t>(perObject, ranked.size());
        std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(n), ranked.end(),
                          [](const auto& a, const auto& b) {
                              return a.first != b.first ? a.first > b.first
                                                        : a.second->GetSerial() < b.second->GetSerial();
                          });
        std::vector<const CScnLight*> set;
        for (std::size_t k = 0; k < n; ++k)
            set.push_back(ranked[k].second);
        std::sort(set.begin(), set.end(), [](const CScnLight* a, const CScnLight* b) { return a->GetSerial() < b->GetSerial(); });
        const std::vector<const CScnFrame*> key(set.begin(), set.end());
        const auto it = sets.emplace(key, static_cast<int>(sets.size())).first;
        groupOf[i] = it->second;
    }
    groups = static_cast<unsigned>(sets.size());
}

TRenderData LightData(const TScene& s)
{
    TRenderData data;
    data.Objects = dtl::TStrideConstIterator<const CScnFrame*>(s.objects.data(), static_cast<std::uint32_t>(s.objects.size()));
    data.Lights = dtl::TStrideConstIterator<const CScnFrame*>(s.lights.data(), static_cast<std::uint32_t>(s.lights.size()));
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
    PlainLights(s, 2, plain, plainGroups);
    // Same partition: the same number of groups, and two objects share a
    // group on one side exactly when they do on the other.
    std::map<const CScnFrame*, int> ours;
    int g = 0;
    for (const CLightPhase::CGroup* group = result.Begin(); group != result.End(); ++group, ++g)
        for (const CScnFrame* o : group->mObjects)
            ours[o] = g;
    std::map<int, int> pairing;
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
    for (auto _ : state) {
        PlainLights(s, 2, groupOf, groups);
        benchmark::DoNotOptimize(groups);
    }
}

} // namespace

BENCHMARK(BM_Occlusion_Engine)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_Occlusion_Plain)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_Lights_Engine);
BENCHMARK(BM_Lights_Plain);

int main(int argc, char** argv)
{
    if (!vyn::Init(nullptr))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vyn::End();
    return 0;
}
