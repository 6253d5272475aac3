// The game's ground on its hot paths, each against a peer on the same input:
// the barrier's inside test against Boost.Geometry's within, the rink's
// collision and clamp against a plain loop of the same formulas, and the
// input manager's virtual-button look-up against std::unordered_map.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/Barrier.h"
#include "game/InputManager.h"
#include "game/Playfield.h"
#include "res/CRes.h"
#include "res/parser.h"
#include "sal/libc/Random.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<float>;
using BPolygon = bg::model::polygon<BPoint, false, true>; // counter-clockwise, closed

// The function-local static runs vyn::Init once, on the first call, and later calls return the
// stored result. Benchmarks that build HashStrings call this first and skip themselves when it is
// false.
bool Started()
{
    static const bool sReady = vyn::Init(nullptr);
    return sReady;
}

// A star-shaped ring of n corners about (50, 50), closed by its first point,
// and probe points over its bounds.
struct TStar {
    // Seeding with n gives the engine and Boost benchmarks the same ring and probes for the same
    // argument. The angle grows with i, so the corners run counter-clockwise, as BPolygon
    // declares.
    explicit TStar(int n)
    {
        sal::CRandom random(n);
        for (int i = 0; i < n; ++i) {
            const float a = 6.2831853f * float(i) / float(n);
            // The radius varies per corner, which makes the outline jagged: a draw of 1500 gives
            // 20 + 15 = 35.
            const float r = 20.0f + float(random.Next() % 2000) / 100.0f;
            const GVec3<float> p(50 + r * std::cos(a), 50 + r * std::sin(a), 0);
            (void)ring.mPoints.push_back(p);
            bg::append(polygon.outer(), BPoint(p.x, p.y));
        }
        (void)ring.mPoints.push_back(ring.mPoints[0]);
        // BPolygon is declared closed, so its last point must repeat its first; with n = 4 both
        // outlines hold five points.
        bg::append(polygon.outer(), BPoint(ring.mPoints[0].x, ring.mPoints[0].y));
        // The count must stay 256, because the timed loops index with a mask of 255. The added
        // 0.001 and 0.003 shift the probes off the grid of hundredths.
        for (int i = 0; i < 256; ++i)
            probes.emplace_back(10.0f + float(random.Next() % 8000) / 100.0f + 0.001f,
                                10.0f + float(random.Next() % 8000) / 100.0f + 0.003f);
    }
    TPolyline ring;
    BPolygon polygon;
    std::vector<std::pair<float, float>> probes;
};

// Compares both inside tests on the whole probe set before timing, so a mismatch reports an error
// instead of a time.
void BM_PointInside_Barrier(benchmark::State& state)
{
    TStar star(static_cast<int>(state.range(0)));
    CBarrier barrier;
    barrier.SetPerimeter(new TPolyline(star.ring));
    // Both sides agree on every probe (none lies on an edge).
    for (const auto& p : star.probes)
        if (barrier.PointInsidePerimeter(p.first, p.second) != bg::within(BPoint(p.first, p.second), star.polygon)) {
            state.SkipWithError("the inside tests disagree");
            return;
        }
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index without a division: after probe 255, i = 256 gives probe 0
        // again.
        const auto& p = star.probes[i++ & 255u];
        benchmark::DoNotOptimize(barrier.PointInsidePerimeter(p.first, p.second));
    }
}

void BM_PointInside_BoostWithin(benchmark::State& state)
{
    TStar star(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& p = star.probes[i++ & 255u];
        // Building the BPoint is part of the measured time here, since Boost takes a point and not
        // two floats.
        benchmark::DoNotOptimize(bg::within(BPoint(p.first, p.second), star.polygon));
    }
}

// Positions of bodies over and around the rink.
std::vector<GVec3<float>> Bodies()
{
    sal::CRandom random(5);
    std::vector<GVec3<float>> out;
    // Positions spill past the rink on all sides: an x draw of 0 gives -3 and one of 4999 gives
    // 46.99, beyond the width of 44. A z draw below 50 puts the body under the ice.
    for (int i = 0; i < 1024; ++i)
        out.emplace_back(float(random.Next() % 5000) / 100.0f - 3.0f, float(random.Next() % 12000) / 100.0f - 3.0f,
                         float(random.Next() % 300) / 100.0f - 0.5f);
    return out;
}

// These sizes are repeated as literals wherever TPlainRink is built; change them together or the
// agreement check stops the benchmark.
TPlayfieldConfig RinkSize()
{
    TPlayfieldConfig c;
    c.mWidth = 44.0f;
    c.mLength = 114.46f;
    return c;
}

// The same formulas written out plainly: collision, then clamp.
struct TPlainRink {
    float W, L;
    static constexpr float R = 10.0f;
    // Returns true on contact and only then writes n and f. The tests run in order, floor, rounded
    // corners, straight sides, and the first that applies decides.
    bool Collision(const GVec3<float>& p, GVec3<float>& n, float& f) const
    {
        if (p.z < 0) {
            n = GVec3<float>(0, 0, 1);
            f = 0.3f;
            return true;
        }
        // Negative means no corner zone was matched. That works as a marker because the corner
        // centres are positive: 10 or 34 in x, 10 or 104.46 in y.
        float cx = -1, cy = -1;
        if (p.x < R && p.y > L - R) {
            cx = R;
            cy = L - R;
        } else if (p.x > W - R && p.y > L - R) {
            cx = W - R;
            cy = L - R;
        } else if (p.x < R && p.y < R) {
            cx = R;
            cy = R;
        } else if (p.x > W - R && p.y < R) {
            cx = W - R;
            cy = R;
        }
        if (cx >= 0) {
            const float dx = cx - p.x, dy = cy - p.y, l = std::sqrt(dx * dx + dy * dy);
            // Inside a corner zone the arc alone decides. At (2, 2) the distance to (10, 10) is
            // about 11.3, a hit with normal (0.71, 0.71); at (5, 5) it is about 7.1, no hit. Past
            // this line l exceeds 10, so the divisions are sound.
            if (!(l > R)) return false;
            n = GVec3<float>(dx / l, dy / l, 0);
            f = 0.7f;
            return true;
        }
        if (p.x < 0)
            n = GVec3<float>(1, 0, 0);
        else if (p.x > W)
            n = GVec3<float>(-1, 0, 0);
        else if (p.y < 0)
            n = GVec3<float>(0, 1, 0);
        else if (p.y > L)
            n = GVec3<float>(0, -1, 0);
        else
            return false;
        f = 0.7f;
        return true;
    }
    // Limits the point to the straight sides first, then pulls it onto the corner arc if it still
    // lies outside, keeping a margin of r throughout.
    GVec3<float> Clamp(const GVec3<float>& p, float r) const
    {
        float x = std::min(std::max(p.x, r), W - r), y = std::min(std::max(p.y, r), L - r), z = p.z;
        // A margin larger than the corner radius would make this negative, so it stops at 0 and
        // the corner shrinks to its centre.
        const float reach = std::max(R - r, 0.0f);
        // Bit 0 of k selects the high-x side and bit 1 the high-y end, so k = 2 is the centre (10,
        // 104.46). The tests in the loop use the same bits.
        const float cxs[4] = {R, W - R, R, W - R}, cys[4] = {R, R, L - R, L - R};
        for (int k = 0; k < 4; ++k) {
            const bool inX = (k & 1) ? x >= W - R : x <= R;
            const bool inY = (k & 2) ? y >= L - R : y <= R;
            if (!inX || !inY) continue;
            const float dx = x - cxs[k], dy = y - cys[k], l = std::sqrt(dx * dx + dy * dy);
            if (l > reach) {
                // With r = 0.5, the point (0, 0) is first limited to (0.5, 0.5), about 13.4 from
                // the centre; scaling to a reach of 9.5 leaves about (3.28, 3.28).
                x = cxs[k] + reach * dx / l;
                y = cys[k] + reach * dy / l;
                // Height is reset only when a corner moves the point; a clamp against a straight
                // side keeps z.
                z = 0;
            }
        }
        return GVec3<float>(x, y, z);
    }
};

void BM_RinkCollideClamp_Playfield(benchmark::State& state)
{
    const CPlayfield rink(RinkSize(), nullptr);
    const TPlainRink plain{44.0f, 114.46f};
    const std::vector<GVec3<float>> bodies = Bodies();
    for (const GVec3<float>& p : bodies) {
        GVec3<float> a, b;
        float fa = 0, fb = 0;
        // The hit result and the clamped position must match for the whole set of bodies before
        // timing starts.
        if (rink.Collision(p, a, fa) != plain.Collision(p, b, fb) ||
            !(rink.ClampPositionToLimits(p, 0.5f) == plain.Clamp(p, 0.5f))) {
            state.SkipWithError("the rink and the plain loop disagree");
            return;
        }
    }
    // One iteration covers all 1024 bodies, so the reported time is for the batch, not for one
    // body.
    for (auto _ : state)
        for (const GVec3<float>& p : bodies) {
            GVec3<float> n;
            float f;
            benchmark::DoNotOptimize(rink.Collision(p, n, f));
            benchmark::DoNotOptimize(rink.ClampPositionToLimits(p, 0.5f));
        }
}

void BM_RinkCollideClamp_PlainLoop(benchmark::State& state)
{
    const TPlainRink plain{44.0f, 114.46f};
    const std::vector<GVec3<float>> bodies = Bodies();
    for (auto _ : state)
        for (const GVec3<float>& p : bodies) {
            GVec3<float> n;
            float f;
            benchmark::DoNotOptimize(plain.Collision(p, n, f));
            benchmark::DoNotOptimize(plain.Clamp(p, 0.5f));
        }
}

// A document that can live on the stack and be filled by the text parser; its destructor releases
// the parsed data.
class CDoc : public res::CBinRes {
public:
    ~CDoc() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

// Sixteen names, matching the fixture loop's bound and the mask of 15 in the look-ups; adding one
// means changing those too.
const char* const kKeys[] = {"up",    "down",  "left",     "right", "sprint", "brake",           "ldeke",    "rdeke",
                             "lspin", "rspin", "showboat", "shoot", "menu",   "pause_intro_cam", "skipwave", "tilt"};

struct THashStrHash {
    std::size_t operator()(const vyn::HashString<vyn::CHStrMgrNS>& h) const
    {
        // Hashes the item's address, not its characters, so equal strings must share one item for
        // the map to find them.
        return std::hash<const void*>()(h.GetItem());
    }
};

void BM_VirtualButton_Manager(benchmark::State& state)
{
    if (!Started()) {
        state.SkipWithError("no runtime");
        return;
    }
    std::string text = "{ .keybuttons [";
    for (int i = 0; i < 16; ++i) text += " { .keycode " + std::to_string(i) + " .vkey " + kKeys[i] + " }";
    text += " ] }";
    // Declared before the input manager, so it is destroyed after the manager that was given a
    // lock on it.
    CDoc doc;
    vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
    if (!res::CTextParser::Load(&in, doc)) {
        state.SkipWithError("fixture");
        return;
    }
    CInputManager input(res::CResLock(&doc), gfxGuiSpriteDesc{});
    // Keys are built ahead of the loop, which keeps string hashing out of the measured look-up.
    std::vector<vyn::HashString<vyn::CHStrMgrNS>> keys(std::begin(kKeys), std::end(kKeys));
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(input.IsReallyEnabled(keys[i++ & 15u]));
}

void BM_VirtualButton_UnorderedMap(benchmark::State& state)
{
    if (!Started()) {
        state.SkipWithError("no runtime");
        return;
    }
    std::unordered_map<vyn::HashString<vyn::CHStrMgrNS>, TVirtualButton, THashStrHash> table;
    std::vector<vyn::HashString<vyn::CHStrMgrNS>> keys(std::begin(kKeys), std::end(kKeys));
    for (const auto& k : keys) table[k].mKey = k;
    std::size_t i = 0;
    for (auto _ : state) {
        auto it = table.find(keys[i++ & 15u]);
        // Reading mEnabled makes the peer fetch the entry as well as find it; a missing key yields
        // false without touching the iterator.
        benchmark::DoNotOptimize(it != table.end() && it->second.mEnabled);
    }
}

} // namespace

// Both inside tests take the same corner counts, so their rows can be compared pair by pair as the
// ring grows.
BENCHMARK(BM_PointInside_Barrier)->Arg(4)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(BM_PointInside_BoostWithin)->Arg(4)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(BM_RinkCollideClamp_Playfield);
BENCHMARK(BM_RinkCollideClamp_PlainLoop);
BENCHMARK(BM_VirtualButton_Manager);
BENCHMARK(BM_VirtualButton_UnorderedMap);

BENCHMARK_MAIN();
