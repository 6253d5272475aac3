// The arithmetic of a sprite's quad on plain vertex arrays: corner
// positions (pivot, scale, rotation), texture coordinates with flips, colour
// bytes, clipping to a rectangle, and the two triangles' indices.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gfx/gui/GuiSpriteQuad.h"

namespace {
namespace gui_sprite_quad_test {

using qor::GVec2;
using qor::GVec4;
using qor::gfx::TGuiQuadShape;
using qor::gfx::TGuiQuadUV;
using qor::gfx::TGuiSpriteVertex;

constexpr float kPi = 3.14159265358979f;

// Each expected corner is the position plus the rotated, scaled offset of that corner from the
// pivot. In the quarter turn the top-left offset is (0-32, 0-16) = (-32, -16); turning maps (x, y)
// to (-y, x), so it becomes (16, -32) and lands on (116, 68).
TEST(GuiSpriteQuad, CornersFollowPivotScaleAndRotation)
{
    // A shape row lists position, size, pivot, scale and angle. Scale applies to the offset from
    // the pivot, so in the fourth row the left edge is 2 * (0 - 5) = -10 and the top edge is 0.5 *
    // (0 - 5) = -2.5.
    struct {
        const char* mName;
        TGuiQuadShape mShape;
        float mCorners[4][2]; // top-left, top-right, bottom-right, bottom-left
    } const kCases[] = {
        {"pivot in the middle",
         {{100, 100}, {64, 32}, {32, 16}, {1, 1}, 0.0f},
         {{68, 84}, {132, 84}, {132, 116}, {68, 116}}},
        {"turned a quarter",
         {{100, 100}, {64, 32}, {32, 16}, {1, 1}, kPi / 2},
         {{116, 68}, {116, 132}, {84, 132}, {84, 68}}},
        {"pivot at the corner, scaled",
         {{10, 20}, {8, 4}, {0, 0}, {2, 3}, 0.0f},
         {{10, 20}, {26, 20}, {26, 32}, {10, 32}}},
        {"the pivot scales with the picture",
         {{0, 0}, {10, 10}, {5, 5}, {2, 0.5f}, 0.0f},
         {{-10, -2.5f}, {10, -2.5f}, {10, 2.5f}, {-10, 2.5f}}},
        {"half turn about the corner", {{0, 0}, {4, 2}, {0, 0}, {1, 1}, kPi}, {{0, 0}, {-4, 0}, {-4, -2}, {0, -2}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mName);
        TGuiSpriteVertex quad[4];
        qor::gfx::GuiQuadPositions(quad, c.mShape);
        for (int i = 0; i < 4; ++i) {
            // The sine and cosine of a float approximation of pi are not exactly 0 or 1, so turned
            // corners need a tolerance.
            EXPECT_NEAR(c.mCorners[i][0], quad[i].mPosition.x, 1e-3f) << "corner " << i;
            EXPECT_NEAR(c.mCorners[i][1], quad[i].mPosition.y, 1e-3f) << "corner " << i;
            EXPECT_EQ(0.0f, quad[i].mPosition.z);
        }
    }
}

// A flip exchanges coordinates between corners while the corner order stays the same: horizontal
// swaps the two U values, vertical swaps the two V values, and both together rotate the picture by
// half a turn.
TEST(GuiSpriteQuad, TextureCoordinatesAndFlips)
{
    // All the numbers here are exact in binary, so the comparisons below can demand equality. The
    // U and V ranges differ, which makes a mix-up of the two axes visible.
    const TGuiQuadUV uv{0.25f, 0.5f, 0.75f, 1.0f};
    struct {
        bool mFlipVertical, mFlipHorizontal;
        float mUV[4][2];
    } const kCases[] = {
        {false, false, {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 1.0f}, {0.25f, 1.0f}}},
        {false, true, {{0.75f, 0.5f}, {0.25f, 0.5f}, {0.25f, 1.0f}, {0.75f, 1.0f}}},
        {true, false, {{0.25f, 1.0f}, {0.75f, 1.0f}, {0.75f, 0.5f}, {0.25f, 0.5f}}},
        {true, true, {{0.75f, 1.0f}, {0.25f, 1.0f}, {0.25f, 0.5f}, {0.75f, 0.5f}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "flip v " << c.mFlipVertical << " h " << c.mFlipHorizontal);
        TGuiSpriteVertex quad[4];
        qor::gfx::GuiQuadUVs(quad, uv, c.mFlipVertical, c.mFlipHorizontal);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(c.mUV[i][0], quad[i].mUV.x) << "corner " << i;
            EXPECT_EQ(c.mUV[i][1], quad[i].mUV.y) << "corner " << i;
        }
    }
}

// A channel is multiplied by 255 and the fraction dropped, so 0.5 gives 127.5 and then 127, and
// 0.999 gives 254.745 and then 254. Rounding to nearest would give 128 and 255.
TEST(GuiSpriteQuad, ColourBytesTruncateAndStayInRange)
{
    // Converting a NaN or an out-of-range float to an integer is undefined in C++, so the range
    // has to be enforced before the conversion. NaN also fails every ordered comparison, so a
    // plain pair of range checks can let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct {
        float mChannel;
        int mByte;
    } const kCases[] = {
        {1.0f, 255},
        {0.5f, 127},
        {0.0f, 0},
        {0.999f, 254},
        {1.0f / 255.0f, 1},
        // Outside 0..1 the byte saturates: a channel a little over 1 must not
        // wrap round to almost 0.
        {-0.5f, 0},
        {1.004f, 255},
        {2.0f, 255},
        {1e20f, 255},
        {inf, 255},
        {-inf, 0},
        {nan, 0},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.mByte, qor::gfx::GuiColorByte(c.mChannel)) << c.mChannel;

    TGuiSpriteVertex quad[4];
    qor::gfx::GuiQuadColors(quad, GVec4<float>(1.0f, 0.5f, 0.0f, 1.0f));
    // One colour is spread over all four vertices, with the same truncation as a single channel.
    for (const TGuiSpriteVertex& v : quad) EXPECT_EQ(qor::GVec4<std::uint8_t>(255, 127, 0, 255), v.mColor);

    const TGuiSpriteVertex zero;
    EXPECT_EQ(qor::GVec3<float>(0, 0, 0), zero.mPosition);
    EXPECT_EQ(qor::GVec4<std::uint8_t>(0, 0, 0, 0), zero.mColor);
    // The constructor that takes float channels must convert them the same way: 0.25 * 255 = 63.75
    // becomes 63.
    const TGuiSpriteVertex made({1, 2, 3}, {0.5f, 0.25f}, {1.0f, 0.5f, 0.0f, 0.25f});
    EXPECT_EQ(qor::GVec4<std::uint8_t>(255, 127, 0, 63), made.mColor);
    EXPECT_EQ(qor::GVec2<float>(0.5f, 0.25f), made.mUV);
}

TEST(GuiSpriteQuad, ClippingCutsThePictureAndItsTextureRectangle)
{
    const TGuiQuadUV whole{0.0f, 0.0f, 1.0f, 1.0f};
    // The clip is given as left, top, right and bottom edges. Rows that show nothing leave out the
    // expected numbers, which aggregate initialisation sets to zero and the loop does not read.
    struct {
        const char* mName;
        TGuiQuadShape mShape;
        GVec4<float> mClip;
        bool mShown;
        float mLeft, mTop, mWidth, mHeight;
        TGuiQuadUV mUV;
    } const kCases[] = {
        {"left half cut",
         {{0, 0}, {100, 100}, {0, 0}, {1, 1}, 0},
         {50, 0, 200, 200},
         true,
         50,
         0,
         50,
         100,
         {0.5f, 0, 1, 1}},
        {"inside, untouched",
         {{10, 10}, {100, 100}, {0, 0}, {1, 1}, 0},
         {0, 0, 200, 200},
         true,
         10,
         10,
         100,
         100,
         whole},
        {"right and bottom cut",
         {{0, 0}, {100, 100}, {0, 0}, {1, 1}, 0},
         {0, 0, 25, 75},
         true,
         0,
         0,
         25,
         75,
         {0, 0, 0.25f, 0.75f}},
        {"pivot places it, scale halves the cut",
         {{100, 100}, {100, 100}, {50, 50}, {2, 2}, 0},
         {50, 50, 150, 150},
         true,
         50,
         50,
         50,
         50,
         {0.25f, 0.25f, 0.75f, 0.75f}},
        {"wholly right of the clip", {{0, 0}, {100, 100}, {0, 0}, {1, 1}, 0}, {200, 0, 300, 100}, false},
        {"wholly below the clip", {{0, 0}, {100, 100}, {0, 0}, {1, 1}, 0}, {0, 150, 100, 300}, false},
        {"touching the edge leaves nothing", {{0, 0}, {100, 100}, {0, 0}, {1, 1}, 0}, {100, 0, 200, 100}, false},
        {"no width", {{0, 0}, {0, 100}, {0, 0}, {1, 1}, 0}, {0, 0, 200, 200}, false},
        {"no scale", {{0, 0}, {100, 100}, {0, 0}, {1, 0}, 0}, {0, 0, 200, 200}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mName);
        // The outputs start at -1, a value no visible row expects, so a write made in a refused
        // case shows up.
        GVec2<float> topLeft(-1, -1), size(-1, -1);
        TGuiQuadUV cut{-1, -1, -1, -1};
        ASSERT_EQ(c.mShown, qor::gfx::GuiClipQuad(c.mShape, whole, c.mClip, topLeft, size, cut));
        if (!c.mShown) {
            EXPECT_EQ(GVec2<float>(-1, -1), topLeft) << "outputs untouched";
            continue;
        }
        EXPECT_NEAR(c.mLeft, topLeft.x, 1e-4f);
        EXPECT_NEAR(c.mTop, topLeft.y, 1e-4f);
        // The size comes back in unscaled units, ready to be scaled again. In the pivot row the
        // picture spans 100 - 2 * 50 = 0 to 200 and the clip keeps 50 to 150: 100 units on screen,
        // a size of 100 / 2 = 50, and U from 50 / 200 = 0.25 to 150 / 200 = 0.75.
        EXPECT_NEAR(c.mWidth, size.x, 1e-4f);
        EXPECT_NEAR(c.mHeight, size.y, 1e-4f);
        EXPECT_NEAR(c.mUV.mU0, cut.mU0, 1e-6f);
        EXPECT_NEAR(c.mUV.mV0, cut.mV0, 1e-6f);
        EXPECT_NEAR(c.mUV.mU1, cut.mU1, 1e-6f);
        EXPECT_NEAR(c.mUV.mV1, cut.mV1, 1e-6f);
    }
}

// The triangles 2, 1, 0 and 0, 3, 2 share the diagonal from top-left to bottom-right and wind the
// same way, so face culling treats both halves alike.
TEST(GuiSpriteQuad, TwoTrianglesPerQuad)
{
    std::uint16_t six[6];
    qor::gfx::GuiQuadIndices(six, 0);
    EXPECT_EQ((std::vector<std::uint16_t>{2, 1, 0, 0, 3, 2}), std::vector<std::uint16_t>(six, six + 6));
    // 65532 is the last first-vertex whose quad fits 16-bit indices, since 65532 + 3 = 65535.
    qor::gfx::GuiQuadIndices(six, 65532);
    EXPECT_EQ((std::vector<std::uint16_t>{65534, 65533, 65532, 65532, 65535, 65534}),
              std::vector<std::uint16_t>(six, six + 6));
}

} // namespace gui_sprite_quad_test
} // namespace
