// The skinning arithmetic on plain arrays: the positions-only routine (weight
// cases, bit-pattern zero tests, duplicate map, bone numbers past the
// matrices) and the full routine (blended matrix, directions, skin rotations,
// bone palettes, subsets).

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "gal/Geometry.h"
#include "gal/geotransforms/SkinningCache.h"
#include "vyn/strings/CHStrMgr.h"

namespace {
namespace skinning_positions_test {

using qor::gal::CSubSet;
using qor::gal::SkinVertexPositions;
using qor::gal::SkinVerticesFull;
using qor::gal::TSkinStreams;
using V3 = std::array<float, 3>;

// Four skin matrices whose results on P = (1, 2, 3) are exact in floats:
// M0 moves by (10, 0, 0); M1 scales by 2 and moves by (0, 20, 0); M2 cycles
// the axes (x' = y, y' = z, z' = x) and moves by (0, 0, 30); M3 moves by -4.
constexpr float kSkin[4][12] = {
    {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0},
    {2, 0, 0, 0, 0, 2, 0, 20, 0, 0, 2, 0},
    {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 30},
    {1, 0, 0, -4, 0, 1, 0, -4, 0, 0, 1, -4},
};
constexpr V3 kP{1, 2, 3};
constexpr V3 kM0P{11, 2, 3};
constexpr V3 kM1P{2, 24, 6};
constexpr V3 kM2P{2, 3, 31};

// One interleaved vertex, as a geometry buffer stores bones, weights and
// position (stride 32).
struct TVertex {
    float mPos[3];
    unsigned char mBones[4];
    float mWeights[4];
};
static_assert(sizeof(TVertex) == 32);

TVertex Vertex(std::array<float, 4> w, std::array<unsigned char, 4> b = {0, 1, 2, 3}, V3 p = kP)
{
    TVertex v{};
    std::memcpy(v.mPos, p.data(), sizeof v.mPos);
    std::memcpy(v.mBones, b.data(), sizeof v.mBones);
    std::memcpy(v.mWeights, w.data(), sizeof v.mWeights);
    return v;
}

std::vector<V3> Fast(const std::vector<TVertex>& in, const unsigned short* duplicates = nullptr,
                     unsigned int matrices = 4)
{
    std::vector<V3> out(in.size(), V3{-99, -99, -99});
    SkinVertexPositions(in[0].mBones, in[0].mWeights, static_cast<unsigned>(in.size()), out[0].data(), in[0].mPos,
                        &kSkin[0][0], duplicates, sizeof(TVertex), matrices);
    return out;
}

// w0 M0P + w1 M1P + w2 M2P, each sum rounded in that order.
V3 Three(float w0, float w1, float w2)
{
    V3 r;
    for (int k = 0; k < 3; ++k) {
        volatile float a = w0 * kM0P[k];
        volatile float b = w1 * kM1P[k];
        volatile float c = w2 * kM2P[k];
        volatile float ab = a + b;
        r[k] = ab + c;
    }
    return r;
}

TEST(SkinningPositions, WeightCasesOfTheFastRoutine)
{
    const float negZero = -0.0f;
    struct TCase {
        const char* mWhat;
        std::array<float, 4> mWeights;
        V3 mExpected;
    } cases[] = {
        {"one bone", {1, 0, 0, 0}, kM0P},
        {"w1 zero: only the first bone counts", {0.5f, 0, 0.5f, 0}, kM0P},
        {"two bones: t + w0 (M0P - t)", {0.25f, 0.75f, 0, 0}, {4.25f, 18.5f, 5.25f}},
        {"two bones: w1 is not read", {0.25f, 0.5f, 0, 0}, {4.25f, 18.5f, 5.25f}},
        {"three bones, not normalised", {0.2f, 0.2f, 0.2f, 0}, Three(0.2f, 0.2f, 0.2f)},
        {"four bones", {0.25f, 0.25f, 0.25f, 0.25f}, {3, 6.75f, 9.75f}},
        {"-0.0 as w1 is not zero", {0.5f, negZero, 0, 0}, {6.5f, 13, 4.5f}},
        {"-0.0 as w2 is not zero", {0.25f, 0.5f, negZero, 0}, {3.75f, 12.5f, 3.75f}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mWhat);
        const V3 got = Fast({Vertex(c.mWeights)})[0];
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(c.mExpected[k], got[k]) << k;
    }
}

TEST(SkinningPositions, DuplicateEntriesCopyEarlierResultsOnly)
{
    // Vertex 1 has its own position, yet copies vertex 0's result; entries
    // that name the vertex itself or a later one are damaged and ignored.
    const std::vector<TVertex> in = {Vertex({1, 0, 0, 0}), Vertex({1, 0, 0, 0}, {0, 0, 0, 0}, {5, 5, 5}),
                                     Vertex({1, 0, 0, 0}, {1, 0, 0, 0}), Vertex({1, 0, 0, 0}, {3, 0, 0, 0}),
                                     Vertex({1, 0, 0, 0}, {1, 0, 0, 0})};
    const unsigned short map[] = {0xFFFF, 0, 0xFFFF, 3, 7};
    const std::vector<V3> out = Fast(in, map);
    EXPECT_EQ(kM0P, out[0]);
    EXPECT_EQ(kM0P, out[1]);
    EXPECT_EQ(kM1P, out[2]);
    EXPECT_EQ((V3{-3, -2, -1}), out[3]);
    EXPECT_EQ(kM1P, out[4]);
    // Without a map every vertex is skinned.
    EXPECT_EQ((V3{15, 5, 5}), Fast(in)[1]);
}

TEST(SkinningPositions, BonesPastTheMatricesLeaveThePositionUnskinned)
{
    const float negZero = -0.0f;
    struct TCase {
        const char* mWhat;
        std::array<float, 4> mWeights;
        std::array<unsigned char, 4> mBones;
        V3 mExpected;
    } cases[] = {
        {"first bone past the end", {1, 0, 0, 0}, {200, 0, 0, 0}, kP},
        {"unused second bone is not looked at", {1, 0, 0, 0}, {0, 200, 0, 0}, kM0P},
        {"used second bone past the end", {0.5f, 0.5f, 0, 0}, {0, 4, 0, 0}, kP},
        {"used third bone past the end", {0.2f, 0.2f, 0.2f, 0}, {0, 1, 255, 0}, kP},
        {"unused fourth bone", {0.2f, 0.2f, 0.2f, 0}, {0, 1, 2, 9}, Three(0.2f, 0.2f, 0.2f)},
        {"fourth bone used through -0.0", {0.2f, 0.2f, 0.2f, negZero}, {0, 1, 2, 9}, kP},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mWhat);
        const V3 got = Fast({Vertex(c.mWeights, c.mBones)})[0];
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(c.mExpected[k], got[k]) << k;
    }
    // No matrices at all: nothing is read.
    EXPECT_EQ(kP, Fast({Vertex({1, 0, 0, 0})}, nullptr, 0)[0]);
}

// Vertices for the full routine: each stream its own packed array.
struct TFullFixture {
    std::vector<std::array<unsigned char, 4>> mBones;
    std::vector<std::array<float, 4>> mWeights;
    std::vector<V3> mPos, mNormals, mTangents, mBiTangents;
    std::vector<V3> mOutPos, mOutNormals, mOutTangents, mOutBiTangents;
    std::vector<std::array<float, 9>> mOutRot;

    void Add(std::array<float, 4> w, std::array<unsigned char, 4> b = {0, 1, 2, 3})
    {
        mBones.push_back(b);
        mWeights.push_back(w);
        mPos.push_back(kP);
        mNormals.push_back({0, 0, 1});
        mTangents.push_back({1, 0, 0});
        mBiTangents.push_back({0, 1, 0});
    }
    template <class T> static qor::dtl::TBaseStrideIterator View(std::vector<T>& v)
    {
        return qor::dtl::TBaseStrideIterator(0, v.data(), v.data() + v.size(), sizeof(T), sizeof(T));
    }
    // Skins into outputs prefilled with a sentinel; `outputs` picks the
    // direction outputs (normal, tangent, bitangent, rotation).
    void Run(const std::vector<CSubSet>& subsets, std::array<bool, 4> outputs = {true, true, true, true})
    {
        const std::size_t n = mPos.size();
        mOutPos.assign(n, V3{-99, -99, -99});
        mOutNormals.assign(n, V3{-99, -99, -99});
        mOutTangents.assign(n, V3{-99, -99, -99});
        mOutBiTangents.assign(n, V3{-99, -99, -99});
        mOutRot.assign(n, {});
        TSkinStreams s;
        s.mBones = View(mBones);
        s.mWeights = View(mWeights);
        s.mPositions = View(mPos);
        s.mNormals = View(mNormals);
        s.mTangents = View(mTangents);
        s.mBiTangents = View(mBiTangents);
        s.mOutPositions = View(mOutPos);
        if (outputs[0]) s.mOutNormals = View(mOutNormals);
        if (outputs[1]) s.mOutTangents = View(mOutTangents);
        if (outputs[2]) s.mOutBiTangents = View(mOutBiTangents);
        if (outputs[3]) s.mOutSkinRot = View(mOutRot);
        SkinVerticesFull(s, subsets.data(), static_cast<std::uint32_t>(subsets.size()), static_cast<std::uint32_t>(n),
                         &kSkin[0][0], 4);
    }
};

CSubSet Subset(std::uint16_t first, std::uint16_t end, std::vector<unsigned char> palette = {})
{
    CSubSet s;
    s.mFirstVertex = first;
    s.mEndVertex = end;
    for (unsigned char b : palette) EXPECT_TRUE(s.mPalette.push_back(b));
    return s;
}

class SkinningFull : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init()); }
};

TEST_F(SkinningFull, BlendedMatrixCasesAndOutputs)
{
    TFullFixture f;
    f.Add({1, 0, 0, 0});                  // 0: M0
    f.Add({0.25f, 0.75f, 0, 0});          // 1: 0.25 M0 + 0.75 M1
    f.Add({0.25f, 0.5f, 0, 0});           // 2: w1 is used as it is here
    f.Add({0, 0.5f, 0.5f, 0});            // 3: w0 <= 0 -> identity
    f.Add({-1, 1, 0, 0});                 // 4: identity
    f.Add({0.5f, 0, 0, 0}, {1, 0, 0, 0}); // 5: 0.5 M1 + 0 M0: a unit rotation part
    f.Add({0.5f, 0.25f, 0.25f, 0});       // 6: three bones, w3 = 0 skips the fourth
    f.Run({Subset(0, 7)});

    EXPECT_EQ(kM0P, f.mOutPos[0]);
    EXPECT_EQ((V3{4.25f, 18.5f, 5.25f}), f.mOutPos[1]) << "same as the fast routine, up to rounding";
    EXPECT_EQ((V3{3.75f, 12.5f, 3.75f}), f.mOutPos[2]);
    EXPECT_EQ(kP, f.mOutPos[3]);
    EXPECT_EQ(kP, f.mOutPos[4]);
    EXPECT_EQ((V3{1, 12, 3}), f.mOutPos[5]);
    EXPECT_EQ((V3{6.5f, 7.75f, 10.75f}), f.mOutPos[6]);

    // Directions by the rotation part only (no translation), not renormalised.
    EXPECT_EQ((V3{0, 0, 1}), f.mOutNormals[0]);
    EXPECT_EQ((V3{0, 0, 1}), f.mOutNormals[3]);
    EXPECT_EQ((V3{0, 0, 1}), f.mOutNormals[5]);
    EXPECT_EQ((V3{0, 0, 1.75f}), f.mOutNormals[1]);
    EXPECT_EQ((V3{1.75f, 0, 0}), f.mOutTangents[1]);
    EXPECT_EQ((V3{0, 1.75f, 0}), f.mOutBiTangents[1]);
    // Three bones: 0.5 M0 + 0.25 M1 + 0.25 M2; the cycle sends z to y.
    EXPECT_EQ((V3{0, 0.25f, 1}), f.mOutNormals[6]);

    // The skin rotation is the blended rotation part, rows of three.
    EXPECT_EQ((std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}), f.mOutRot[0]);
    EXPECT_EQ((std::array<float, 9>{1.75f, 0, 0, 0, 1.75f, 0, 0, 0, 1.75f}), f.mOutRot[1]);
    EXPECT_EQ((std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}), f.mOutRot[4]);
    EXPECT_EQ((std::array<float, 9>{1, 0.25f, 0, 0, 1, 0.25f, 0.25f, 0, 1}), f.mOutRot[6]);
}

TEST_F(SkinningFull, TangentsWithoutNormalsAndEmptyOutputsUntouched)
{
    TFullFixture f;
    f.Add({0.25f, 0.75f, 0, 0});
    f.Run({Subset(0, 1)}, {false, true, true, false});
    EXPECT_EQ((V3{1.75f, 0, 0}), f.mOutTangents[0]);
    EXPECT_EQ((V3{0, 1.75f, 0}), f.mOutBiTangents[0]);
    EXPECT_EQ((V3{-99, -99, -99}), f.mOutNormals[0]);
    EXPECT_EQ((std::array<float, 9>{}), f.mOutRot[0]);
}

TEST_F(SkinningFull, PalettesSubsetsAndMissingMatrices)
{
    TFullFixture f;
    f.Add({1, 0, 0, 0}, {1, 0, 0, 0});                            // 0: no palette: bone 1 is M1
    f.Add({1, 0, 0, 0}, {200, 0, 0, 0});                          // 1: no palette, past the matrices
    f.Add({1, 0, 0, 0}, {1, 0, 0, 0});                            // 2: outside every subset
    f.Add({1, 0, 0, 0}, {0, 0, 0, 0});                            // 3: palette {3, 0, 9}: bone 0 is M3
    f.Add({0.5f, 0.5f, 0, 0}, {0, 1, 0, 0});                      // 4: 0.5 M3 + 0.5 M0
    f.Add({1, 0, 0, 0}, {2, 0, 0, 0});                            // 5: palette byte 9 past the matrices
    f.Add({1, 0, 0, 0}, {3, 0, 0, 0});                            // 6: bone number past the palette
    f.Run({Subset(0, 2), Subset(3, 7, {3, 0, 9}), Subset(7, 9)}); // the last subset ends past the vertices

    EXPECT_EQ(kM1P, f.mOutPos[0]);
    EXPECT_EQ(kP, f.mOutPos[1]);
    EXPECT_EQ((V3{-99, -99, -99}), f.mOutPos[2]);
    EXPECT_EQ((V3{-3, -2, -1}), f.mOutPos[3]);
    EXPECT_EQ((V3{4, 0, 1}), f.mOutPos[4]);
    EXPECT_EQ(kP, f.mOutPos[5]);
    EXPECT_EQ(kP, f.mOutPos[6]);
    EXPECT_EQ((V3{0, 0, 1}), f.mOutNormals[5]);
}

} // namespace skinning_positions_test
} // namespace
