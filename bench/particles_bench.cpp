// Particle systems: one step of 10k live particles (integration of
// acceleration along each particle's direction and of gravity, the five
// interpolated values, rotation) followed by the camera-facing quad build,
// through the engine's emitter and list, next to a plain structure-of-arrays
// loop doing the same work on the same particles. Reports particles per
// second (items).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/visuals/CParticleEmitter.h"
#include "gfx/visuals/CParticleList.h"
#include "res/CRes.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/vyn.h"

namespace {

using namespace qor;
using V3 = GVec3<float>;

// Must agree with particles_per_emission in kEmitter, which TEngineSystem::Init checks. Four
// corners each make 40,000 vertices, so the highest index, 39,999, fits in 16 bits; above 16,384
// particles it would not.
constexpr std::uint32_t kParticles = 10000;
constexpr float kDt = 1e-4f; // particles live 1000 s: none expires while timed
constexpr float kGravity = -9.8f;
// An identity view: right is x, up is y, and nothing is shifted. TSoA::Step relies on this when it
// rolls the quads in the x-y plane.
const GMat3x4<float> kView{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};

// The least resource the text parser can load into. It frees its data on destruction, and the
// other overrides simply answer false.
class CDoc : public res::CBinRes {
public:
    ~CDoc() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

// Size and alpha change over life (one span each), the others are constant.
const char* const kEmitter =
    "{ .emissions_per_second 1 .particles_per_emission [ 10000 10000 ] .emmision_area_min [ -5 -5 0 ] "
    ".emmision_area_max [ 5 5 1 ] .particles { .lifetime [ 1000 1000 ] .start_speed [ 1 3 ] .direction [ 0 0 1 ] "
    ".dir_rand_x [ -30 30 ] .dir_rand_y [ -30 30 ] .dir_rand_z [ 0 0 ] "
    ".size { .values [ [ 0.1 0.2 ] [ 0.4 0.5 ] [ 0 0 ] [ 0 0 ] ] .enabled [ 1 0 0 ] } "
    ".color { .values [ [ [ 1 0.5 0.2 ] [ 1 0.5 0.2 ] ] [ [ 0 0 0 ] [ 0 0 0 ] ] [ [ 0 0 0 ] [ 0 0 0 ] ] [ [ 0 0 0 ] [ "
    "0 0 0 ] ] ] .enabled [ 0 0 0 ] } "
    ".alpha { .values [ [ 1 1 ] [ 0 0 ] [ 0 0 ] [ 0 0 ] ] .enabled [ 1 0 0 ] } "
    ".acceleration { .values [ [ 0.5 0.5 ] [ 0 0 ] [ 0 0 ] [ 0 0 ] ] .enabled [ 0 0 0 ] } "
    ".rotation_speed { .values [ [ 1 1 ] [ 0 0 ] [ 0 0 ] [ 0 0 ] ] .enabled [ 0 0 0 ] } } }";

// The engine's side of the comparison. Members are destroyed in reverse order, so doc, from which
// the emitter is set up, outlives both emitter and list.
struct TEngineSystem {
    CDoc doc;
    gfx::CParticleEmitter emitter;
    gfx::CParticleList list;
    // Each quad takes six indices and four vertices, so this holds 60,000 entries and the arrays
    // below 40,000 each.
    std::vector<unsigned short> idx = std::vector<unsigned short>(6 * kParticles);
    std::vector<V3> pos = std::vector<V3>(4 * kParticles);
    std::vector<GVec4<unsigned char>> col = std::vector<GVec4<unsigned char>>(4 * kParticles);
    std::vector<GVec2<float>> uv = std::vector<GVec2<float>>(4 * kParticles);

    // Parses the emitter text, sets up emitter and list, then runs a single update to emit the
    // particles. It must succeed before Step is called or a TSoA is built from the list.
    bool Init()
    {
        const std::string text = kEmitter;
        vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        if (!res::CTextParser::Load(&in, doc) || !emitter.Init(res::CResLock(&doc))) return false;
        if (!list.Init(kParticles, 0, emitter.GetMaxParticleSize(), kGravity)) return false;
        (void)emitter.Update(kDt, list);
        // A short list would make the particles-per-second figure wrong, as the benchmarks
        // multiply by kParticles without counting again.
        return list.GetCount() == kParticles;
    }
    // Moves the particles, then writes their quads into the arrays above; the emitter is not
    // updated here, so no new particles join.
    void Step()
    {
        (void)list.Update(kDt);
        list.WriteQuads(kView, 0,
                        {dtl::TStrideIterator<unsigned short>(idx.data(), idx.size()),
                         dtl::TStrideIterator<V3>(pos.data(), pos.size()),
                         dtl::TStrideIterator<GVec4<unsigned char>>(col.data(), col.size()),
                         dtl::TStrideIterator<GVec2<float>>(uv.data(), uv.size())});
    }
};

// The peer: the same particles copied into plain arrays, stepped by one
// loop with the same integration, a two-key blend for size and alpha, and
// the same quads.
struct TSoA {
    // Entry i of every array belongs to particle i, so all of them must keep the same length.
    std::vector<float> px, py, pz, vx, vy, vz, dx, dy, dz, age, life, rot, size0, size1, alpha0, alpha1;
    std::vector<float> accel, rotSpeed, gravitySpeed, cr, cg, cb;
    std::vector<unsigned short> idx = std::vector<unsigned short>(6 * kParticles);
    std::vector<V3> pos = std::vector<V3>(4 * kParticles);
    std::vector<GVec4<unsigned char>> col = std::vector<GVec4<unsigned char>>(4 * kParticles);
    std::vector<GVec2<float>> uv = std::vector<GVec2<float>>(4 * kParticles);

    // Copies the state the list is in now, so the list has to be filled already. Only keys 0 and 1
    // of size and alpha are taken, because kEmitter enables just the first span of each.
    explicit TSoA(const gfx::CParticleList& list)
    {
        for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
            const gfx::CParticle& p = *list.GetParticle(i);
            px.push_back(p.mPosition.x), py.push_back(p.mPosition.y), pz.push_back(p.mPosition.z);
            vx.push_back(p.mVelocity.x), vy.push_back(p.mVelocity.y), vz.push_back(p.mVelocity.z);
            dx.push_back(p.mDirection.x), dy.push_back(p.mDirection.y), dz.push_back(p.mDirection.z);
            age.push_back(p.mAge), life.push_back(p.mLifetime), rot.push_back(p.mRotation);
            size0.push_back(p.mSize.GetKey(0)), size1.push_back(p.mSize.GetKey(1));
            alpha0.push_back(p.mAlpha.GetKey(0)), alpha1.push_back(p.mAlpha.GetKey(1));
            // One value per particle is enough: kEmitter enables no span for acceleration or
            // rotation speed, so they hold still over life. The same goes for colour below.
            accel.push_back(p.mAcceleration.GetCurrent()), rotSpeed.push_back(p.mRotationSpeed.GetCurrent());
            gravitySpeed.push_back(p.mGravitySpeed);
            cr.push_back(p.mColor.GetCurrent().x), cg.push_back(p.mColor.GetCurrent().y),
                cb.push_back(p.mColor.GetCurrent().z);
        }
    }
    // Turns a 0 to 1 value into a byte, cutting the fraction: 0.5 gives 127.5 and so 127. The
    // limits come first because converting a float outside the byte's range is undefined; written
    // as !(s > 0), the test also sends NaN to 0.
    static unsigned char Byte(float v)
    {
        const float s = v * 255.f;
        return !(s > 0.f) ? 0 : (s >= 255.f ? 255 : static_cast<unsigned char>(s));
    }
    void Step()
    {
        const std::size_t n = px.size();
        // The speed gravity adds in one step: -9.8 * 0.0001 = -0.00098.
        const float g = kGravity * kDt;
        for (std::size_t i = 0; i < n; ++i) {
            age[i] += kDt;
            // The share of life used up, which blends the two keys: at age 250 of 1000, t is 0.25,
            // and a size going from 0.1 to 0.4 is 0.175. It is not clamped, as the particles stay
            // far from the end of their life.
            const float t = age[i] / life[i];
            const float s = size0[i] + t * (size1[i] - size0[i]);
            const float a = alpha0[i] + t * (alpha1[i] - alpha0[i]);
            const float dv = accel[i] * kDt;
            gravitySpeed[i] += g;
            // Velocity is updated before position, so the move below already uses the new speed.
            // Gravity acts on z alone.
            vx[i] += dv * dx[i];
            vy[i] += dv * dy[i];
            vz[i] += dv * dz[i] + g;
            px[i] += kDt * vx[i];
            py[i] += kDt * vy[i];
            pz[i] += kDt * vz[i];
            rot[i] += kDt * rotSpeed[i];
            // Roll about the view axis (z here): rotate right and up.
            const float c = std::cos(rot[i]), sn = std::sin(rot[i]);
            // Right and up vectors of length s, turned by the roll. At rotation 0 they are (s, 0)
            // and (0, s), so s is half the quad's edge.
            const float rx = s * c, ry = -s * sn, ux = s * sn, uy = s * c;
            const std::size_t b = 4 * i;
            // Corner order is bottom left, bottom right, top left, top right; the texture
            // coordinates and indices below depend on it.
            pos[b + 0] = {px[i] - rx - ux, py[i] - ry - uy, pz[i]};
            pos[b + 1] = {px[i] + rx - ux, py[i] + ry - uy, pz[i]};
            pos[b + 2] = {px[i] - rx + ux, py[i] - ry + uy, pz[i]};
            pos[b + 3] = {px[i] + rx + ux, py[i] + ry + uy, pz[i]};
            const GVec4<unsigned char> rgba{Byte(cr[i]), Byte(cg[i]), Byte(cb[i]), Byte(a)};
            col[b] = col[b + 1] = col[b + 2] = col[b + 3] = rgba;
            // The second coordinate runs downwards: the bottom corners get 1 and the top ones 0.
            uv[b] = {0, 1}, uv[b + 1] = {1, 1}, uv[b + 2] = {0, 0}, uv[b + 3] = {1, 0};
            const auto v = static_cast<unsigned short>(b);
            unsigned short* o = &idx[6 * i];
            // Two triangles that share the edge from corner 1 to corner 2 and wind the same way.
            // Particle 2 has its first vertex at 8 and gives 8, 9, 10 and 9, 11, 10.
            o[0] = v, o[1] = static_cast<unsigned short>(v + 1), o[2] = static_cast<unsigned short>(v + 2);
            o[3] = static_cast<unsigned short>(v + 1), o[4] = static_cast<unsigned short>(v + 3),
            o[5] = static_cast<unsigned short>(v + 2);
        }
    }
};

// Starts the runtime on the first call and remembers the answer, so the benchmarks can each ask
// without starting it twice.
bool Ready()
{
    static const bool sReady = vyn::Init(nullptr);
    return sReady;
}

// Checked once, outside the timing: both sides give the same quads.
void CheckSame()
{
    // Both benchmarks call this, since either may be run alone; the flag makes the second call
    // return at once.
    static bool sChecked = false;
    if (sChecked) return;
    sChecked = true;
    TEngineSystem engine;
    if (!engine.Init()) std::abort();
    // The copy must be made before either side steps, so that both start from the same particles.
    TSoA peer(engine.list);
    engine.Step();
    peer.Step();
    // Samples 41 of the 40,000 vertices. As 997 leaves 1 when divided by 4, successive samples
    // move through all four corners of a quad. The same number also picks an index entry, which
    // stays in range because that array is longer.
    for (std::size_t v = 0; v < engine.pos.size(); v += 997) {
        const V3 a = engine.pos[v], b = peer.pos[v];
        // Positions may differ by a little rounding, but indices and colour bytes must match
        // exactly.
        if (std::fabs(a.x - b.x) > 1e-3f || std::fabs(a.y - b.y) > 1e-3f || std::fabs(a.z - b.z) > 1e-3f ||
            engine.idx[v] != peer.idx[v] || engine.col[v] != peer.col[v])
            std::abort();
    }
}

void BM_ParticleStep_Engine(benchmark::State& state)
{
    if (!Ready()) return state.SkipWithError("runtime did not start");
    CheckSame();
    TEngineSystem engine;
    if (!engine.Init()) return state.SkipWithError("particle system refused");
    for (auto _ : state) {
        engine.Step();
        benchmark::DoNotOptimize(engine.pos.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_ParticleStep_Engine);

void BM_ParticleStep_SoA(benchmark::State& state)
{
    if (!Ready()) return state.SkipWithError("runtime did not start");
    CheckSame();
    TEngineSystem engine;
    if (!engine.Init()) return state.SkipWithError("particle system refused");
    // The engine here only supplies the starting particles; it is not stepped, so the loop times
    // the plain arrays alone.
    TSoA peer(engine.list);
    for (auto _ : state) {
        peer.Step();
        benchmark::DoNotOptimize(peer.pos.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_ParticleStep_SoA);

} // namespace

BENCHMARK_MAIN();
