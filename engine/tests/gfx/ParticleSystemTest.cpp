// The particle system without a graphics context: emission, motion,
// removal, bounds, sorting, the quads written for a camera, and the
// inspection table of the emitter and the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "dtl/heapsort.h"
#include "gfx/visuals/CParticleEmitter.h"
#include "gfx/visuals/CParticleList.h"
#include "SceneDoc.h"
#include "VynScope.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/PropTypes.h"
#include "vyn/utils/CRandGenerator.h"

namespace {
namespace particle_system_test {

using namespace qor;
using namespace qor::gfx;
using qor::vyn::utils::gRand;

namespace {

using V3 = GVec3<float>;
using THStr = vyn::HashString<vyn::CHStrMgrNS>;

// With both ends of the first pair equal the draw has no spread, and with all three enabled flags
// 0 no later key takes part, so Const("0.5") stays 0.5 for the particle's whole life.
std::string Const(const std::string& v)
{
    return "{ .values [ [ " + v + " " + v + " ] [ 0 0 ] [ 0 0 ] [ 0 0 ] ] .enabled [ 0 0 0 ] }";
}

// The defaults leave nothing to chance: each range has equal ends, so one particle starts at
// exactly (1, 2, 3), lives 1 second and has size 0.5. A test changes just the strings it is about,
// and the others stay predictable.
struct TDocParams {
    std::string rate = "10";
    std::string burst = "[ 1 1 ]";
    std::string areaMin = "[ 1 2 3 ]";
    std::string areaMax = "[ 1 2 3 ]";
    std::string lifetime = "[ 1 1 ]";
    std::string size = Const("0.5");
    // The three-component form of Const. 1.2 and -0.5 lie outside 0..1, so the conversion to bytes
    // meets its upper and its lower limit.
    std::string color =
        "{ .values [ [ [ 1.2 0.5 -0.5 ] [ 1.2 0.5 -0.5 ] ] [ [ 0 0 0 ] [ 0 0 0 ] ] [ [ 0 0 0 ] [ 0 0 0 ] ] "
        "[ [ 0 0 0 ] [ 0 0 0 ] ] ] .enabled [ 0 0 0 ] }";
    std::string rotation = Const("0");
};

// Key names, spacing and brackets are part of the contract: BadDocumentsAreRefused cuts keys out
// of this text by exact substring and length. The direction has length 3 on purpose of the motion
// test, where a speed of 2 must still move the particle by 2 units a second.
std::string EmitterText(const TDocParams& p)
{
    return "{ .emissions_per_second " + p.rate + " .particles_per_emission " + p.burst + " .emmision_area_min " +
           p.areaMin + " .emmision_area_max " + p.areaMax + " .particles { .lifetime " + p.lifetime +
           " .start_speed [ 2 2 ] .direction [ 3 0 0 ] .dir_rand_x [ 0 0 ] .dir_rand_y [ 0 0 ] .dir_rand_z [ 0 0 ] "
           ".size " +
           p.size + " .color " + p.color + " .alpha " + Const("1") + " .acceleration " + Const("0") +
           " .rotation_speed " + p.rotation + " } }";
}

struct ParticleSystem : qortest::CVynTest {
    void SetUp() override
    {
        qortest::CVynTest::SetUp();
        // The generator is shared by everything that draws from it, so it is put back before each
        // test; otherwise the draws would depend on which tests ran earlier.
        gRand.Reset();
    }
    // An emitter and a list of `slots` slots from the document parameters.
    bool Make(const TDocParams& p, std::uint32_t slots, std::uint32_t sorting = 0, float gravity = -10.f)
    {
        // Replaces the document of an earlier call, so one test can call Make several times. The
        // emitter has to be initialised before the list, because the list's margin comes from the
        // largest particle size the emitter has read.
        doc = std::make_unique<qortest::CSceneDoc>(EmitterText(p));
        if (!emitter.Init(doc->Root())) return false;
        return list.Init(slots, sorting, emitter.GetMaxParticleSize(), gravity);
    }
    // Emission comes before the update, so a new particle is already stepped once in the step that
    // creates it: after Step(0.1f) its age is 0.1, not 0. The expected ages and positions below
    // rely on this order.
    void Step(float dt)
    {
        (void)emitter.Update(dt, list);
        (void)list.Update(dt);
    }

    std::unique_ptr<qortest::CSceneDoc> doc;
    CParticleEmitter emitter;
    CParticleList list;
};

// Quad output buffers for n particles.
struct TQuads {
    // Each particle takes one quad: four vertices, and six indices for its two triangles.
    explicit TQuads(std::uint32_t n) : idx(6 * n), pos(4 * n), col(4 * n), uv(4 * n) {}
    CParticleList::TQuadStreams Streams()
    {
        // The iterators point into the vectors of this object, so it has to outlive the streams
        // and the vectors must not be resized while they are in use.
        return {dtl::TStrideIterator<unsigned short>(idx.data(), idx.size()),
                dtl::TStrideIterator<V3>(pos.data(), pos.size()),
                dtl::TStrideIterator<GVec4<unsigned char>>(col.data(), col.size()),
                dtl::TStrideIterator<GVec2<float>>(uv.data(), uv.size())};
    }
    std::vector<unsigned short> idx;
    std::vector<V3> pos;
    std::vector<GVec4<unsigned char>> col;
    std::vector<GVec2<float>> uv;
};

// Row 0 is the quad's right vector, row 1 its up vector and row 2 the view axis, so with this
// matrix the quads lie in the xy plane and the corners can be read off directly.
constexpr GMat3x4<float> kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};

} // namespace

TEST_F(ParticleSystem, EmissionFollowsRateAndBurstSize)
{
    // The steps are the time steps run in order, slots is the capacity of the list, and count is
    // the number of particles expected alive after the last step.
    struct Case {
        const char* what;
        const char* rate;
        const char* burst;
        std::vector<float> steps;
        std::uint32_t slots;
        std::uint32_t count;
    };
    // The fifth row shows that missed intervals are not made up: the first update gives 2, and the
    // update of 1 second spans ten intervals of 0.1 yet adds just 2 more, so 4 and not 22.
    const Case cases[] = {
        {"a rate of 0 never emits", "0", "[ 2 2 ]", {0.1f, 0.1f, 5.f}, 10, 0},
        {"a negative rate never emits", "-3", "[ 2 2 ]", {0.1f, 5.f}, 10, 0},
        {"a positive rate emits at the first update", "1", "[ 2 2 ]", {0.01f}, 10, 2},
        {"(2, 2) gives two each interval", "10", "[ 2 2 ]", {0.1f, 0.1f, 0.1f}, 10, 6},
        {"ten intervals in one update emit one burst", "10", "[ 2 2 ]", {0.1f, 1.f}, 10, 4},
        {"(0, 0) emits nothing", "10", "[ 0 0 ]", {0.1f, 0.1f}, 10, 0},
        {"a burst beyond the free slots fills them", "10", "[ 5 5 ]", {0.1f}, 3, 3},
    };
    for (const Case& c : cases) {
        gRand.Reset();
        TDocParams p;
        p.rate = c.rate;
        p.burst = c.burst;
        // Longer than the steps of any case together (5.2 seconds at most), so nothing expires and
        // the count equals the number emitted.
        p.lifetime = "[ 100 100 ]";
        CParticleEmitter e;
        qortest::CSceneDoc d(EmitterText(p));
        ASSERT_TRUE(e.Init(d.Root())) << c.what;
        CParticleList l;
        ASSERT_TRUE(l.Init(c.slots, 0, e.GetMaxParticleSize(), 0.f));
        for (float dt : c.steps) {
            (void)e.Update(dt, l);
            (void)l.Update(dt);
        }
        EXPECT_EQ(l.GetCount(), c.count) << c.what;
    }

    // (1, 3) gives bursts of 1 or 2, never 3.
    TDocParams p;
    // The upper end is left out when the ends differ, while equal ends such as (2, 2) above give
    // that very number.
    p.burst = "[ 1 3 ]";
    p.lifetime = "[ 100 100 ]";
    // The generator is not reset between the runs, so they continue one sequence and the burst
    // size gets drawn anew 50 times.
    for (int run = 0; run < 50; ++run) {
        CParticleEmitter e;
        qortest::CSceneDoc d(EmitterText(p));
        ASSERT_TRUE(e.Init(d.Root()));
        CParticleList l;
        ASSERT_TRUE(l.Init(10, 0, 1.f, 0.f));
        (void)e.Update(0.1f, l);
        EXPECT_TRUE(l.GetCount() == 1 || l.GetCount() == 2) << l.GetCount();
    }
}

TEST_F(ParticleSystem, MotionBoundsAndGravityIntegratedOncePerStep)
{
    ASSERT_TRUE(Make(TDocParams(), 10));
    // Velocity changes before position. Gravity gives z a speed of -10 * 0.1 = -1, and that new
    // speed moves it from 3 to 3 - 0.1 = 2.9; moving with the old speed would leave it at 3. In x
    // it goes from 1 to 1 + 0.1 * 2 = 1.2.
    Step(0.1f);
    ASSERT_EQ(list.GetCount(), 1u);
    // The pointer is used again after the second step. That works because this particle lives 1
    // second and stays in slot 0, while the second particle goes into the next slot.
    const CParticle* p = list.GetParticle(0);
    // The direction is normalised, the speed 2 along it.
    EXPECT_FLOAT_EQ(p->mDirection.x, 1.f);
    EXPECT_FLOAT_EQ(p->mPosition.x, 1.2f);
    EXPECT_FLOAT_EQ(p->mVelocity.z, -1.f);
    EXPECT_FLOAT_EQ(p->mPosition.z, 2.9f);
    // Box around the one particle widened by the margin (half of 0.5); the
    // sphere's radius is the largest half extent.
    EXPECT_FLOAT_EQ(list.mBoxMin.x, 1.2f - 0.25f);
    EXPECT_FLOAT_EQ(list.mBoxMax.z, 2.9f + 0.25f);
    EXPECT_FLOAT_EQ(list.mSphereCenter.y, 2.f);
    EXPECT_FLOAT_EQ(list.mSphereRadius, 0.25f);

    // Gravity -10: after two steps of 0.1 the speed it gave is -2 (not -3,
    // which adding the accumulated speed again would make).
    Step(0.1f);
    EXPECT_FLOAT_EQ(p->mGravitySpeed, -2.f);
    EXPECT_FLOAT_EQ(p->mVelocity.z, -2.f);
    // The second step moves it by 0.1 * -2 from 2.9. The tolerance takes up the rounding of the
    // two additions.
    EXPECT_NEAR(p->mPosition.z, 2.7f, 1e-5f);
}

TEST_F(ParticleSystem, ExpiryRemovalSwapsTheLastParticleInAndEmptyBoxIsTheMargin)
{
    TDocParams doc;
    // At steps of 0.1 a particle is alive at ages 0.1 and 0.2 and expires at 0.3, in its third
    // step.
    doc.lifetime = "[ 0.25 0.25 ]";
    ASSERT_TRUE(Make(doc, 10));
    Step(0.1f); // A
    Step(0.1f); // B
    ASSERT_EQ(list.GetCount(), 2u);
    // Kept to compare addresses later: removing A must fill the gap from the end and leave B in
    // its slot.
    const CParticle* b = list.GetParticle(1);
    Step(0.1f); // C emitted into slot 2, A expires: C takes slot 0
    ASSERT_EQ(list.GetCount(), 2u);
    // The removal loop has to look at slot 0 again after the swap. Going straight on to slot 1
    // would leave C at age 0, and stepping C both here and in its old slot would give 0.2.
    EXPECT_FLOAT_EQ(list.GetParticle(0)->mAge, 0.1f); // C, updated exactly once
    EXPECT_EQ(list.GetParticle(1), b);
    EXPECT_FLOAT_EQ(b->mAge, 0.3f - 0.1f);

    // A particle whose age equals its lifetime stays one more update.
    TDocParams exact;
    exact.lifetime = "[ 0.5 0.5 ]";
    // The interval is 1000 seconds, so the burst at the first update is the only one and the count
    // follows a single particle.
    exact.rate = "0.001";
    ASSERT_TRUE(Make(exact, 4));
    // 0.25 and 0.5 are exact in binary, so after two steps the age equals the lifetime with no
    // rounding. This pins the test for expiry to "greater than"; the third step reaches 0.75 and
    // removes the particle.
    Step(0.25f);
    Step(0.25f);
    EXPECT_EQ(list.GetCount(), 1u);
    Step(0.25f);
    EXPECT_EQ(list.GetCount(), 0u);
    // With no particle left the box collapses to the origin and is then widened by the margin,
    // 0.25 on each side, instead of keeping the huge start values of a minimum and maximum search.
    EXPECT_EQ(list.mBoxMin, (V3{-0.25f, -0.25f, -0.25f}));
    EXPECT_EQ(list.mBoxMax, (V3{0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(list.mSphereCenter, (V3{0, 0, 0}));
    EXPECT_FLOAT_EQ(list.mSphereRadius, 0.25f);
}

TEST_F(ParticleSystem, SortingOrdersByAge)
{
    TDocParams doc;
    doc.lifetime = "[ 100 100 ]";
    for (std::uint32_t sorting : {0u, 1u, 2u, 7u}) {
        // Each pass initialises the same list again, which has to drop the particles of the pass
        // before; the count of 4 below would fail otherwise.
        ASSERT_TRUE(Make(doc, 10, sorting));
        for (int i = 0; i < 4; ++i) Step(0.1f);
        list.Sort();
        std::vector<float> ages;
        // Four steps with one particle each leave the ages near 0.4, 0.3, 0.2 and 0.1 in slot
        // order.
        for (std::uint32_t i = 0; i < list.GetCount(); ++i) ages.push_back(list.GetParticle(i)->mAge);
        ASSERT_EQ(ages.size(), 4u);
        // Emission order is oldest first already; only "newest first" turns
        // it round (7 is no sorting).
        if (sorting == 2)
            EXPECT_TRUE(std::is_sorted(ages.begin(), ages.end())) << sorting;
        else
            EXPECT_TRUE(std::is_sorted(ages.rbegin(), ages.rend())) << sorting;
    }
}

TEST_F(ParticleSystem, QuadsFaceTheCameraWithExactVerticesIndicesUVsAndBytes)
{
    TDocParams doc;
    doc.lifetime = "[ 100 100 ]";
    // Without gravity the particle moves along x alone, so z stays at 3.
    ASSERT_TRUE(Make(doc, 10, 0, 0.f));
    Step(0.1f);
    Step(0.1f);
    ASSERT_EQ(list.GetCount(), 2u);
    TQuads q(2);
    // 8 is the number of the first vertex. It shifts the values of the indices, not the place in
    // the streams where writing starts.
    list.WriteQuads(kIdentity, 8, q.Streams());
    // A copy, so the expected corners below do not depend on the list's own record.
    const V3 P = list.GetParticle(0)->mPosition;
    // The size is the distance from the centre to each side: 0.5 gives a quad 1 wide. Corners go
    // left to right, then bottom to top.
    EXPECT_EQ(q.pos[0], (V3{P.x - 0.5f, P.y - 0.5f, P.z}));
    EXPECT_EQ(q.pos[1], (V3{P.x + 0.5f, P.y - 0.5f, P.z}));
    EXPECT_EQ(q.pos[2], (V3{P.x - 0.5f, P.y + 0.5f, P.z}));
    EXPECT_EQ(q.pos[3], (V3{P.x + 0.5f, P.y + 0.5f, P.z}));
    // The triangles of a quad share the edge between its second and third vertex, and both run the
    // same way round. The second particle starts four vertices on, at 8 + 4 = 12.
    EXPECT_EQ(q.idx, (std::vector<unsigned short>{8, 9, 10, 9, 11, 10, 12, 13, 14, 13, 15, 14}));
    // v runs downwards: the two lower corners get 1 and the two upper ones 0.
    const GVec2<float> uvs[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int v = 0; v < 8; ++v) EXPECT_EQ(q.uv[v], uvs[v % 4]);
    // Colour 1.2 saturates at 255 (it must not wrap to 50), 0.5 gives 127,
    // -0.5 gives 0; alpha 1 gives 255.
    for (const auto& c : q.col) EXPECT_EQ(c, (GVec4<unsigned char>{255, 127, 0, 255}));

    // A rotation rolls the quad about the view axis: a quarter turn moves
    // the first corner from (-s, -s) to (-s, +s) (the roll turns against
    // the view axis, which points at the viewer).
    const_cast<CParticle*>(list.GetParticle(0))->mRotation = 1.5707964f;
    list.WriteQuads(kIdentity, 0, q.Streams());
    EXPECT_NEAR(q.pos[0].x, P.x - 0.5f, 1e-5f);
    EXPECT_NEAR(q.pos[0].y, P.y + 0.5f, 1e-5f);

    // Streams shorter than the particles are written only as far as they go.
    TQuads small(1);
    list.WriteQuads(kIdentity, 0, small.Streams());
    EXPECT_EQ(small.idx.size(), 6u);
}

// The roll of a quad, built from corner vectors turned once per build,
// matches turning each corner vector of each particle by the quaternion of
// its roll, for any view matrix (scaled and skewed ones included) and any
// angle.
TEST_F(ParticleSystem, RolledQuadsMatchAQuaternionTurnOfEachCorner)
{
    TDocParams doc;
    doc.lifetime = "[ 100 100 ]";
    // One burst fills all eight slots, so a single step is enough to have particles for every
    // round.
    doc.burst = "[ 8 8 ]";
    ASSERT_TRUE(Make(doc, 8, 0, 0.f));
    Step(0.1f);
    ASSERT_EQ(list.GetCount(), 8u);
    // Turns v by the quaternion q in the short form v + qw * t + q x t with t = 2 * (q x v). The
    // axis passed in below is a matrix row of any length, so this is no pure rotation in general;
    // what counts is that WriteQuads gives the same result for such rows too.
    auto turn = [](const V3& v, float qx, float qy, float qz, float qw) {
        const float tx = 2.f * (qy * v.z - qz * v.y), ty = 2.f * (qz * v.x - qx * v.z),
                    tz = 2.f * (qx * v.y - qy * v.x);
        return V3{v.x + qw * tx + (qy * tz - qz * ty), v.y + qw * ty + (qz * tx - qx * tz),
                  v.z + qw * tz + (qx * ty - qy * tx)};
    };
    std::mt19937 random(40);
    std::uniform_real_distribution<float> any(-2.f, 2.f);
    for (int round = 0; round < 200; ++round) {
        // All four columns are random, but the expected corners use the first three. The last
        // column must therefore have no influence on the quads.
        GMat3x4<float> m{};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) m(r, c) = any(random);
        // Particle 0 keeps a roll of exactly 0 to cover the path without turning. The others get
        // angles from -8 to 8 radians, more than a full turn either way.
        for (std::uint32_t i = 0; i < list.GetCount(); ++i)
            const_cast<CParticle*>(list.GetParticle(i))->mRotation = i == 0 ? 0.f : 4.f * any(random);
        TQuads q(list.GetCount());
        list.WriteQuads(m, 0, q.Streams());
        for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
            const CParticle& p = *list.GetParticle(i);
            const float s = p.mSize.GetCurrent();
            V3 r{s * m(0, 0), s * m(0, 1), s * m(0, 2)};
            V3 u{s * m(1, 0), s * m(1, 1), s * m(1, 2)};
            if (p.mRotation != 0.f) {
                const float sh = std::sin(p.mRotation * 0.5f), ch = std::cos(p.mRotation * 0.5f);
                // The roll goes about the negated third row, with the sine and cosine of half the
                // angle as a quaternion needs them.
                r = turn(r, -m(2, 0) * sh, -m(2, 1) * sh, -m(2, 2) * sh, ch);
                u = turn(u, -m(2, 0) * sh, -m(2, 1) * sh, -m(2, 2) * sh, ch);
            }
            const V3& P = p.mPosition;
            const V3 corners[4] = {{P.x - r.x - u.x, P.y - r.y - u.y, P.z - r.z - u.z},
                                   {P.x + r.x - u.x, P.y + r.y - u.y, P.z + r.z - u.z},
                                   {P.x - r.x + u.x, P.y - r.y + u.y, P.z - r.z + u.z},
                                   {P.x + r.x + u.x, P.y + r.y + u.y, P.z + r.z + u.z}};
            for (std::uint32_t k = 0; k < 4; ++k) {
                const V3& got = q.pos[4 * i + k];
                const V3& want = corners[k];
                // The two ways multiply in a different order and round differently, so the corners
                // are compared with a tolerance and not for equality.
                ASSERT_NEAR(got.x, want.x, 1e-4f) << round << " " << i << " " << k;
                ASSERT_NEAR(got.y, want.y, 1e-4f) << round << " " << i << " " << k;
                ASSERT_NEAR(got.z, want.z, 1e-4f) << round << " " << i << " " << k;
            }
        }
    }
}

TEST_F(ParticleSystem, BadDocumentsAreRefused)
{
    struct Case {
        const char* what;
        TDocParams p;
    };
    std::vector<Case> cases;
    // Starts from valid parameters and applies one edit, so a refusal can be put down to that edit
    // alone.
    auto add = [&](const char* what, auto edit) {
        TDocParams p;
        edit(p);
        cases.push_back({what, p});
    };
    add("negative burst", [](TDocParams& p) { p.burst = "[ -1 2 ]"; });
    // 3000000000 is more than the largest signed 32-bit number, 2147483647.
    add("huge burst", [](TDocParams& p) { p.burst = "[ 0 3000000000 ]"; });
    add("negative lifetime", [](TDocParams& p) { p.lifetime = "[ -1 1 ]"; });
    // A lifetime of 100 is accepted by the other tests, so the refusal here comes from the size of
    // the upper end.
    add("endless lifetime", [](TDocParams& p) { p.lifetime = "[ 1 100000 ]"; });
    add("size not a ranged value", [](TDocParams& p) { p.size = "3"; });
    for (const Case& c : cases) {
        const std::string text = EmitterText(c.p);
        qortest::CSceneDoc d(text);
        CParticleEmitter e;
        EXPECT_FALSE(e.Init(d.Root())) << c.what;
    }
    // A missing particle key refuses the emitter.
    std::string text = EmitterText(TDocParams());
    std::string noLife = text;
    // 17 is the length of the text searched for. If EmitterText or the default lifetime changes,
    // find returns npos and erase throws std::out_of_range, so the test fails loudly instead of
    // checking an unchanged document.
    noLife.erase(noLife.find(".lifetime [ 1 1 ]"), 17);
    qortest::CSceneDoc missing(noLife);
    CParticleEmitter refused;
    EXPECT_FALSE(refused.Init(missing.Root()));
    // Emitter keys form a chain: without the rate, nothing else is read and
    // the emitter never fires.
    std::string noRate = text;
    // 24 is again the length of the searched text, which includes the default rate of 10.
    noRate.erase(noRate.find(".emissions_per_second 10"), 24);
    qortest::CSceneDoc chain(noRate);
    CParticleEmitter e;
    // In contrast to the missing lifetime, Init succeeds here; the emitter just keeps the values
    // of one that emits nothing.
    ASSERT_TRUE(e.Init(chain.Root()));
    EXPECT_EQ(e.mMaxParticlesPerEmission, 0);
    EXPECT_EQ(e.mEmissionInterval, CParticleEmitter::kNever);
}

TEST_F(ParticleSystem, InspectionTableRoundTrips)
{
    TDocParams doc;
    doc.rotation = "{ .values [ [ 1 2 ] [ 3 4 ] [ 5 6 ] [ 7 8 ] ] .enabled [ 1 0 1 ] }";
    ASSERT_TRUE(Make(doc, 40, 1, -9.f));
    // The document leaves the angles at 0, so a value is set by hand to see one travel through the
    // table.
    emitter.mAngleXMin = 0.5f;
    CPropTable table;
    ASSERT_TRUE(emitter.GetProperties(table));
    ASSERT_TRUE(list.GetProperties(table));
    // The emitter's rows come first and the list appends its own from row 72 on. The row numbers
    // used below depend on this order of calls.
    ASSERT_EQ(table.GetSize(), 76u);
    const THStr category("Category");
    for (std::uint32_t i : {0u, 5u, 12u, 24u, 36u, 48u, 60u, 72u}) EXPECT_EQ(table.GetName(i), category) << i;

    // Read back unchanged: the same values.
    CParticleEmitter copy;
    CParticleList copyList;
    // Sorting and gravity start at 0 here, so the 1 and -9 found later can only have come from the
    // table.
    ASSERT_TRUE(copyList.Init(40, 0, 0.f, 0.f));
    ASSERT_TRUE(copy.SetProperties(table));
    ASSERT_TRUE(copyList.SetProperties(table));
    EXPECT_EQ(copy.mEmissionsPerSecond, 10.f);
    EXPECT_EQ(copy.mMaxParticlesPerEmission, 1);
    EXPECT_EQ(copy.mAreaMax, (V3{1, 2, 3}));
    EXPECT_EQ(copy.mLifetimeMax, 1.f);
    // The table carries the normalised direction, not the (3, 0, 0) of the document.
    EXPECT_EQ(copy.mDirection, (V3{1, 0, 0}));
    EXPECT_NEAR(copy.mAngleXMin, 0.5f, 1e-6f);
    EXPECT_EQ(copy.mRotationSpeed.GetRange(3).mMax, 8.f);
    EXPECT_EQ(copy.mRotationSpeed.GetEnabled(3), 1);
    EXPECT_EQ(copyList.GetSortingType(), CParticleList::eOldFirst);
    EXPECT_EQ(copyList.GetGravity(), -9.f);

    // Edits through the table: a rate of 2 fires at the next update, a
    // sorting type of 4 becomes 0, the same maximum keeps the particles and
    // another one drops them; past what 16-bit vertex numbers reach it caps.
    Step(0.1f);
    ASSERT_EQ(list.GetCount(), 1u);
    *table.GetValueAs<float>(1) = 2.f;
    *table.GetValueAs<std::uint32_t>(73) = 4;
    // Writing through GetValueAs changes just the table; the emitter and the list take the edits
    // over when SetProperties reads it. The interval is then worked out again from the rate: 1 / 2
    // = 0.5.
    ASSERT_TRUE(emitter.SetProperties(table));
    ASSERT_TRUE(list.SetProperties(table));
    EXPECT_EQ(emitter.mEmissionInterval, 0.5f);
    EXPECT_EQ(list.GetSortingType(), CParticleList::eNoSorting);
    // The maximum in the table is still 40, the list's own, so applying the table must not empty
    // the list.
    EXPECT_EQ(list.GetCount(), 1u);
    *table.GetValueAs<std::uint32_t>(74) = 60;
    ASSERT_TRUE(list.SetProperties(table));
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetMaxParticles(), 60u);
    *table.GetValueAs<std::uint32_t>(74) = 100000;
    ASSERT_TRUE(list.SetProperties(table));
    EXPECT_EQ(list.GetMaxParticles(), CParticleList::kMaxParticles);
    // Four vertices per particle have to be numbered in 16 bits, which allows 16383 particles at
    // most: 4 * 16383 = 65532 fits, 4 * 16384 = 65536 does not.
    EXPECT_LE(4 * list.GetMaxParticles(), 0xFFFFu);

    // A table without the anchors, or cut short, changes nothing.
    CPropTable empty;
    EXPECT_FALSE(emitter.SetProperties(empty));
    EXPECT_FALSE(list.SetProperties(empty));
    EXPECT_EQ(emitter.mEmissionsPerSecond, 2.f);
    CPropTable cut;
    (void)cut.Add(THStr("Life Time"), GVec2<float>{1, 2});
    (void)cut.Add(THStr("Emissions Per Second"), 5.f);
    // The table does hold a rate, 5, but is refused as a whole. The rate must still be 2
    // afterwards, so nothing may be stored before the table is known to be complete.
    EXPECT_FALSE(emitter.SetProperties(cut));
    EXPECT_EQ(emitter.mEmissionsPerSecond, 2.f);
}

namespace {

// A particle as plain values, stepped the plain way: every span tried in
// order, the keys blended by (age - start) / (end - start), the box grown
// with std::fmin and std::fmax.
struct TPlainProperty {
    // Span i runs from key i to key i + 1, hence three spans for four keys.
    float start[3], end[3];
    bool active[3];
    V3 keys[4];
    // Starts as the value the particle was emitted with and keeps its last value whenever no
    // active span covers the age.
    V3 current;
    // Puts a plain number into x and leaves y and z at 0, so one type can stand for both the float
    // and the colour properties.
    template <class T> static V3 AsV3(const T& v)
    {
        if constexpr (std::is_same_v<T, float>)
            return {v, 0.f, 0.f};
        else
            return v;
    }
    template <class T> explicit TPlainProperty(const CInterpolableProperty<T>& p) : current(AsV3(p.GetCurrent()))
    {
        for (unsigned i = 0; i < 3; ++i) {
            active[i] = p.IsSpanActive(i);
            start[i] = p.GetSpan(i).mStart;
            end[i] = p.GetSpan(i).mEnd;
        }
        for (unsigned k = 0; k < 4; ++k) keys[k] = AsV3(p.GetKey(k));
    }
    void Interpolate(float age)
    {
        for (unsigned i = 0; i < 3; ++i) {
            // Both ends belong to the span, so an age right on a shared border goes to the earlier
            // span if that one is active, and to the later one if not.
            if (!active[i] || !(start[i] <= age && age <= end[i])) continue;
            const float d = end[i] - start[i];
            // A span of no length would divide 0 by 0 and spread a NaN; it yields its first key
            // instead.
            const float t = d > 0.f ? (age - start[i]) / d : 0.f;
            current = {keys[i].x + t * (keys[i + 1].x - keys[i].x), keys[i].y + t * (keys[i + 1].y - keys[i].y),
                       keys[i].z + t * (keys[i + 1].z - keys[i].z)};
            return;
        }
    }
};

struct TPlainParticle {
    explicit TPlainParticle(const CParticle& p)
        : age(p.mAge), life(p.mLifetime), pos(p.mPosition), vel(p.mVelocity), dir(p.mDirection), rotation(p.mRotation),
          gravitySpeed(p.mGravitySpeed), size(p.mSize), color(p.mColor), alpha(p.mAlpha), accel(p.mAcceleration),
          spin(p.mRotationSpeed)
    {}
    // g is the gravity already multiplied by the time step, as the caller works it out once for
    // all particles.
    void Update(float dt, float g)
    {
        age += dt;
        // An expired particle is left half-stepped, with just its age changed. The caller has to
        // drop it before its other values are compared.
        if (age > life) return;
        // The properties come first, so the motion below uses the acceleration and spin of the new
        // age, not those of the last step.
        for (TPlainProperty* p : {&size, &color, &alpha, &accel, &spin}) p->Interpolate(age);
        const float a = accel.current.x * dt;
        gravitySpeed += g;
        // The brackets around a * dir.z + g matter. Float addition depends on the grouping, and
        // another one could change the last bit, which SameBits would report.
        vel = {vel.x + a * dir.x, vel.y + a * dir.y, vel.z + (a * dir.z + g)};
        pos = {pos.x + dt * vel.x, pos.y + dt * vel.y, pos.z + dt * vel.z};
        rotation += dt * spin.current.x;
    }
    float age, life;
    V3 pos, vel, dir;
    float rotation, gravitySpeed;
    TPlainProperty size, color, alpha, accel, spin;
};

// Stricter than ==: 0 and -0 count as different, and a NaN equals a NaN with the same bits. T must
// have no padding bytes, as those would be compared too.
template <class T> bool SameBits(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

// A value with some keys enabled, each drawn in a random range.
std::string RandomValue(std::mt19937& random, bool colour)
{
    std::uniform_real_distribution<float> any(-2.f, 2.f);
    auto one = [&] {
        if (!colour) return std::to_string(any(random));
        return "[ " + std::to_string(any(random)) + " " + std::to_string(any(random)) + " " +
               std::to_string(any(random)) + " ]";
    };
    std::string values = "[ ", enabled = "[ ";
    // The two ends of a pair are drawn independently, so the first may be the greater one.
    for (int k = 0; k < 4; ++k) values += "[ " + one() + " " + one() + " ] ";
    for (int k = 0; k < 3; ++k) enabled += std::to_string(random() % 2) + " ";
    return "{ .values " + values + "] .enabled " + enabled + "] }";
}

} // namespace

// Steps, sorts and quad builds of random emitters, lifetimes (zero
// included) and time steps, into interleaved streams of which some are
// shorter than the particles, against particles stepped, sorted and written
// the plain way: every value, the box, the sphere and every written byte the
// same bits.
TEST_F(ParticleSystem, StepsAndQuadsMatchThePlainWayBitForBit)
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Rounds 0, 7, 14 and so on use a lifetime of 0. As each time step is at least 0.01, their
        // particles expire in the very step that emits them, which covers the empty list.
        const std::string life0 = std::to_string(round % 7 == 0 ? 0.f : 0.5f + 2.f * unit(random));
        const std::string life1 = round % 7 == 0 ? life0 : std::to_string(0.5f + 2.f * unit(random));
        const std::string doc = "{ .emissions_per_second 20 .particles_per_emission [ 1 6 ] .emmision_area_min "
                                "[ -1 -1 -1 ] .emmision_area_max [ 1 1 1 ] .particles { .lifetime [ " +
                                life0 + " " + life1 +
                                " ] .start_speed [ 0 3 ] .direction [ 0 0 1 ] .dir_rand_x [ -40 40 ] .dir_rand_y "
                                "[ -40 40 ] .dir_rand_z [ 0 10 ] .size " +
                                RandomValue(random, false) + " .color " + RandomValue(random, true) + " .alpha " +
                                RandomValue(random, false) + " .acceleration " + RandomValue(random, false) +
                                " .rotation_speed " + RandomValue(random, false) + " } }";
        // The local string hides the fixture's member of the same name, hence this->.
        this->doc = std::make_unique<qortest::CSceneDoc>(doc);
        ASSERT_TRUE(emitter.Init(this->doc->Root()));
        // Every sorting type; sorted lists move particles between records.
        const std::uint32_t sorting = static_cast<std::uint32_t>(round % 3);
        ASSERT_TRUE(list.Init(40, sorting, emitter.GetMaxParticleSize(), -9.5f));
        std::vector<TPlainParticle> plain;
        for (int step = 0; step < 60; ++step) {
            // Steps run from 0.01 to 0.11 against an emission interval of 0.05, so some updates
            // emit nothing and others pass more than one interval.
            const float dt = 0.01f + 0.1f * unit(random);
            const std::uint32_t before = list.GetCount();
            (void)emitter.Update(dt, list);
            // New particles are appended behind the live ones. They are copied between emission
            // and update, so both sides start from the same random draws and take the first step
            // separately.
            for (std::uint32_t i = before; i < list.GetCount(); ++i) plain.emplace_back(*list.GetParticle(i));
            ASSERT_EQ(plain.size(), list.GetCount());
            (void)list.Update(dt);
            const float g = -9.5f * dt;
            // The largest finite float and its negative, so the first live particle replaces every
            // bound.
            V3 lo{3.4028235e38f, 3.4028235e38f, 3.4028235e38f}, hi{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
            // The index moves on only for a particle that stays. After a removal the former last
            // particle sits at i and has not been stepped yet.
            for (std::size_t i = 0; i < plain.size();) {
                plain[i].Update(dt, g);
                if (plain[i].age > plain[i].life) {
                    plain[i] = plain.back();
                    plain.pop_back();
                    continue;
                }
                const V3& p = plain[i].pos;
                lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
                hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
                ++i;
            }
            ASSERT_EQ(plain.size(), list.GetCount()) << "step " << step;
            // Without this an empty list would keep the huge start values; the list reports a box
            // around the origin.
            if (plain.empty()) lo = hi = V3{0.f, 0.f, 0.f};
            const V3 m = list.GetMargin();
            EXPECT_TRUE(SameBits(list.mBoxMin, V3{lo.x - m.x, lo.y - m.y, lo.z - m.z})) << "step " << step;
            EXPECT_TRUE(SameBits(list.mBoxMax, V3{hi.x + m.x, hi.y + m.y, hi.z + m.z})) << "step " << step;
            for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
                const CParticle& got = *list.GetParticle(i);
                const TPlainParticle& want = plain[i];
                const bool same = SameBits(got.mAge, want.age) && SameBits(got.mPosition, want.pos) &&
                                  SameBits(got.mVelocity, want.vel) && SameBits(got.mRotation, want.rotation) &&
                                  SameBits(got.mGravitySpeed, want.gravitySpeed) &&
                                  SameBits(got.mSize.GetCurrent(), want.size.current.x) &&
                                  SameBits(got.mColor.GetCurrent(), want.color.current) &&
                                  SameBits(got.mAlpha.GetCurrent(), want.alpha.current.x) &&
                                  SameBits(got.mAcceleration.GetCurrent(), want.accel.current.x) &&
                                  SameBits(got.mRotationSpeed.GetCurrent(), want.spin.current.x);
                ASSERT_TRUE(same) << "step " << step << " particle " << i;
            }

            // The same order of ages, ties broken the same way, as the
            // plain particles sorted where they lie.
            list.Sort();
            // Particles of one burst share an age, and a heapsort does not keep equal elements in
            // order. Using the same routine on the same starting order breaks ties alike. The
            // plain copies have to be reordered as well, because later steps compare and remove by
            // index.
            if (sorting != 0)
                dtl::__heapsort(plain.data(), static_cast<std::uint32_t>(plain.size()),
                                [sorting](const TPlainParticle& a, const TPlainParticle& b) {
                                    return sorting == CParticleList::eOldFirst ? a.age > b.age : a.age < b.age;
                                });

            // Interleaved streams: position, colour and texture coordinates
            // in one 32-byte vertex, indices 4 bytes apart; the indices and
            // either the colours or (every other step) the positions have
            // room for fewer particles than live.
            const std::uint32_t n = list.GetCount();
            // Room is counted in particles. With n = 5 the short stream holds 3 and the index
            // stream 4; with one or two particles the short stream keeps full room.
            const std::uint32_t shortRoom = n > 2 ? n - 2 : n, idxRoom = n > 1 ? n - 1 : n;
            const std::uint32_t colRoom = step % 2 == 0 ? shortRoom : n, posRoom = step % 2 == 0 ? n : shortRoom;
            // The fill bytes show any write that strays into gaps or past a stream's room. The
            // extra byte allows the start at offset 1, and keeps that offset within the buffer's
            // end even when no particle is alive.
            std::vector<unsigned char> vertices(32 * 4 * n + 1, 0xAB), indices(4 * 6 * n + 1, 0xCD);
            unsigned char* v = vertices.data() + 1; // no alignment to lean on
            // In each vertex the position takes bytes 0 to 11, the colour 12 to 15 and the texture
            // coordinates 16 to 23; bytes 24 to 31 belong to no stream and must keep their fill.
            // The counts are elements, not bytes.
            const CParticleList::TQuadStreams streams{
                dtl::TStrideIterator<unsigned short>(reinterpret_cast<unsigned short*>(indices.data() + 1), 6 * idxRoom,
                                                     4),
                dtl::TStrideIterator<V3>(reinterpret_cast<V3*>(v), 4 * posRoom, 32),
                dtl::TStrideIterator<GVec4<unsigned char>>(reinterpret_cast<GVec4<unsigned char>*>(v + 12), 4 * colRoom,
                                                           32),
                dtl::TStrideIterator<GVec2<float>>(reinterpret_cast<GVec2<float>*>(v + 16), 4 * n, 32)};
            GMat3x4<float> view{};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c) view(r, c) = 2.f * unit(random) - 1.f;
            list.WriteQuads(view, 7, streams);

            // The expected buffers start with the same fill, so comparing them whole also checks
            // the bytes that must stay untouched.
            std::vector<unsigned char> wantV(vertices.size(), 0xAB), wantI(indices.size(), 0xCD);
            auto put = [](std::vector<unsigned char>& to, std::size_t at, const auto& value) {
                // Copied bytewise because the offsets are odd, so the target is not aligned for
                // floats or shorts.
                std::memcpy(to.data() + at, &value, sizeof(value));
            };
            auto byte = [](float c) {
                const float s = c * 255.f;
                // The negated comparison sends a NaN to 0 along with the negative values. The
                // limits are tested before the cast, since casting a float that does not fit an
                // int is undefined.
                return static_cast<unsigned char>(!(s > 0.f) ? 0 : (s >= 255.f ? 255 : static_cast<int>(s)));
            };
            const V3 right{view(0, 0), view(0, 1), view(0, 2)}, up{view(1, 0), view(1, 1), view(1, 2)};
            const V3 axis{-view(2, 0), -view(2, 1), -view(2, 2)};
            auto cross = [](const V3& a, const V3& b) {
                return V3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
            };
            for (std::uint32_t i = 0; i < n; ++i) {
                const TPlainParticle& p = plain[i];
                const float s = p.size.current.x;
                V3 r{s * right.x, s * right.y, s * right.z}, u{s * up.x, s * up.y, s * up.z};
                if (p.rotation != 0.f) {
                    const float sh = std::sin(p.rotation * 0.5f), ch = std::cos(p.rotation * 0.5f);
                    // With sh and ch of half the angle, 2 * sh * ch is the sine of the full angle
                    // and 2 * sh * sh is 1 minus its cosine. For a quarter turn both are about 1.
                    const float sc = 2.f * sh * ch, ss = 2.f * sh * sh;
                    auto roll = [&](const V3& w) {
                        const V3 c1 = cross(axis, w), c2 = cross(axis, c1);
                        // The unscaled row is turned first and multiplied by the size last.
                        // Scaling before the turn is equal on paper but rounds differently, and
                        // the comparison is bit for bit.
                        return V3{s * (w.x + sc * c1.x + ss * c2.x), s * (w.y + sc * c1.y + ss * c2.y),
                                  s * (w.z + sc * c1.z + ss * c2.z)};
                    };
                    r = roll(right);
                    u = roll(up);
                }
                const V3& P = p.pos;
                const V3 corners[4] = {{P.x - r.x - u.x, P.y - r.y - u.y, P.z - r.z - u.z},
                                       {P.x + r.x - u.x, P.y + r.y - u.y, P.z + r.z - u.z},
                                       {P.x - r.x + u.x, P.y - r.y + u.y, P.z - r.z + u.z},
                                       {P.x + r.x + u.x, P.y + r.y + u.y, P.z + r.z + u.z}};
                const GVec2<float> uvs[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
                const GVec4<unsigned char> rgba{byte(p.color.current.x), byte(p.color.current.y),
                                                byte(p.color.current.z), byte(p.alpha.current.x)};
                for (std::uint32_t k = 0; k < 4; ++k) {
                    const std::size_t at = 1 + 32 * (4 * i + k);
                    // Each stream ends on its own: past the room for positions the texture
                    // coordinates, and the colours if they have room, are still written for that
                    // particle.
                    if (i < posRoom) put(wantV, at, corners[k]);
                    put(wantV, at + 16, uvs[k]);
                    if (i < colRoom) put(wantV, at + 12, rgba);
                }
                // Numbering starts at the 7 passed to WriteQuads, so particle 2 has the vertices
                // 15 to 18 and the indices 15, 16, 17, 16, 18, 17.
                const unsigned short b = static_cast<unsigned short>(7 + 4 * i);
                using U16 = unsigned short;
                const U16 idx[6] = {b,
                                    static_cast<U16>(b + 1),
                                    static_cast<U16>(b + 2),
                                    static_cast<U16>(b + 1),
                                    static_cast<U16>(b + 3),
                                    static_cast<U16>(b + 2)};
                // Indices lie 4 bytes apart but are 2 bytes long, so two fill bytes remain after
                // each one.
                for (std::uint32_t k = 0; k < 6 && i < idxRoom; ++k) put(wantI, 1 + 4 * (6 * i + k), idx[k]);
            }
            ASSERT_EQ(wantV, vertices) << "step " << step;
            ASSERT_EQ(wantI, indices) << "step " << step;
        }
    }
}

} // namespace particle_system_test
} // namespace
