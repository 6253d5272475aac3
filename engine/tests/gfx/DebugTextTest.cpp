// The debug-draw object's texts with the built-in 8 by 13 font (cells of
// 10 x 16): where each form puts its glyphs (tabs, line breaks, centring,
// scale), recorded texts behind the camera, each facing text over its own
// range, null texts, and textured triangles sorted like the others.
#include <cmath>

#include "DebugDrawFixture.h"

namespace {

using qortest::CDebugDrawTest;
using qortest::TCommit;
using Obj = qor::gfx::CGuiDebugObj;
using V2 = qor::GVec2<float>;
using V3 = qor::GVec3<float>;
using V4 = qor::GVec4<float>;

class CDebugTextTest : public CDebugDrawTest {
protected:
    void SetUp() override
    {
        CDebugDrawTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(mDebug.InitText(qor::gfxManager(), 0, V4(1, 1, 1, 0), 1u), 1);
        ASSERT_EQ(mDebug.GetCharWidth(), 10u);
        ASSERT_EQ(mDebug.GetCharHeight(), 16u);
    }
    // The screen or world corners of glyph k: the first is the vertex each
    // form queues at the glyph's top-left (2D: third, 3D: first).
    static V3 Vertex(const Obj::CBatch& batch, std::uint32_t i)
    {
        return i < batch.mPositions.size() ? batch.mPositions[i] : V3(NAN, NAN, NAN);
    }
    std::vector<TCommit> Of(const std::vector<TCommit>& commits, std::uint32_t pass, bool textured)
    {
        std::vector<TCommit> out;
        for (const TCommit& c : commits)
            if (c.mPass == pass && c.mTextured == textured) out.push_back(c);
        return out;
    }
};

TEST_F(CDebugTextTest, EachFormLaysOutTabsBreaksCentringAndScale)
{
    const V4 white(1, 1, 1, 1);
    struct TCase {
        const char* mName;
        const char* mText;
        bool mCentred;
        float mScale;
        std::uint32_t mGlyph; // which glyph is looked at
        V2 mScreen;           // 2D form: its top-left corner, drawn at (100, 50)
        V3 mWorld;            // flat 3D form: its first corner, drawn at (100, 5, 50)
    };
    const TCase cases[] = {
        // A screen tab is four cells; in the world a tab goes to column 8.
        {"tab", "ab\tc", false, 1.0f, 2, V2(105 + 60, 58), V3(105 + 80, 5, 58)},
        {"centred as a whole", "0123456789", true, 1.0f, 0, V2(50, 58), V3(50, 5, 58)},
        {"CR LF breaks twice", "a\r\nb", false, 1.0f, 1, V2(105, 58 + 32), V3(105, 5, 58 - 32)},
        {"scale 2", "xy", false, 2.0f, 1, V2(110 + 20, 66), V3(110 + 20, 5, 66)},
    };
    for (const TCase& c : cases) {
        qor::gfxGuiDebugObj fresh = mApi.GetGui().CreateDebugObj(HStr());
        ASSERT_EQ(fresh.InitText(qor::gfxManager(), 0, V4(1, 1, 1, 0), 1u), 1);
        fresh.DrawText(V2(100, 50), c.mText, c.mCentred, white, c.mScale);
        fresh.DrawText(V3(100, 5, 50), c.mText, c.mCentred, false, white, c.mScale);
        const auto& flat = fresh.Get()->GetQueue(Obj::geomTex2D);
        const auto& world = fresh.Get()->GetQueue(Obj::geomTex3D);
        ASSERT_EQ(flat.size(), 1u) << c.mName;
        ASSERT_EQ(world.size(), 1u) << c.mName;
        const V3 screen = Vertex(flat[0], 6 * c.mGlyph + 2);
        EXPECT_EQ(V2(screen.x, screen.y), c.mScreen) << c.mName;
        EXPECT_EQ(Vertex(world[0], 6 * c.mGlyph), c.mWorld) << c.mName;
    }
}

TEST_F(CDebugTextTest, ProjectedTextsSitAtTheirAnchorUnlessBehindTheCamera)
{
    mDebug.SetCamera(qor::gfxScnCam(mCamera.get()));
    const V4 white(1, 1, 1, 1);
    const float cx = float(mWidth) / 2, cy = float(mHeight) / 2;
    struct TCase {
        const char* mName;
        V3 mAnchor;
        const char* mText;
        bool mCentred;
        float mScale;
        bool mDrawn;
        std::uint32_t mGlyph;
        V2 mCorner; // top-left of that glyph
    };
    const TCase cases[] = {
        {"in front, tab to column 8", V3(0, 0, 0), "ab\tc", false, 1.0f, true, 2, V2(cx + 80, cy)},
        {"centred, size 1", V3(0, 0, 0), "0123456789", true, 1.0f, true, 0, V2(cx - 50, cy)},
        {"centred, size 2", V3(0, 0, 0), "0123456789", true, 2.0f, true, 0, V2(cx - 100, cy)},
        {"line break", V3(0, 0, 0), "a\nb", false, 1.0f, true, 1, V2(cx, cy + 16)},
        {"behind the camera", V3(0, 0, 20), "a", false, 1.0f, false, 0, V2(0, 0)},
        {"on the camera's plane", V3(0, 0, 10), "a", false, 1.0f, false, 0, V2(0, 0)},
    };
    for (const TCase& c : cases) {
        mDebug.DrawTextProjected(c.mAnchor, c.mText, c.mCentred, white, c.mScale);
        const std::vector<TCommit> text = Of(Frame(), 2, true);
        if (!c.mDrawn) {
            EXPECT_TRUE(text.empty()) << c.mName;
            continue;
        }
        ASSERT_EQ(text.size(), 1u) << c.mName;
        ASSERT_GT(text[0].mPositions.size(), 6 * c.mGlyph + 2) << c.mName;
        const V3 corner = text[0].mPositions[6 * c.mGlyph + 2];
        EXPECT_NEAR(corner.x, c.mCorner.x, 0.01f) << c.mName;
        EXPECT_NEAR(corner.y, c.mCorner.y, 0.01f) << c.mName;
    }
}

TEST_F(CDebugTextTest, EachFacingTextIsDrawnOverItsOwnRangeTurnedAboutItsAnchor)
{
    mDebug.SetCamera(qor::gfxScnCam(mCamera.get()));
    const V4 white(1, 1, 1, 1);
    const V3 anchors[3] = {V3(1, 2, 0), V3(-3, 0, 1), V3(0, -2, -1)};
    const char* texts[3] = {"a", "bc", "d\tef"};
    for (int i = 0; i < 3; ++i) mDebug.DrawText(anchors[i], texts[i], true, true, white, 0.01f);
    const std::vector<TCommit> facing = Of(Frame(), 4, true);
    ASSERT_EQ(facing.size(), 3u) << "one draw per text";
    const unsigned int glyphs[3] = {1, 2, 3};
    unsigned int next = facing[0].mRange.x;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(facing[i].mRange.x, next) << i;
        EXPECT_EQ(facing[i].mRange.y - facing[i].mRange.x, 2 * glyphs[i]) << "two triangles a glyph, " << i;
        next = facing[i].mRange.y;
        ASSERT_TRUE(facing[i].mHasObject);
        // The anchor stays where it is, so it projects where the text's
        // anchor projects; the glyphs' centre of a one-line centred text is
        // the anchor.
        const qor::GMat3x4<float>& m = facing[i].mObject;
        const V3& p = anchors[i];
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(m.m[4 * r] * p.x + m.m[4 * r + 1] * p.y + m.m[4 * r + 2] * p.z + m.m[4 * r + 3], (&p.x)[r],
                        1e-5f)
                << i;
        float sx = 0, sy = 0;
        for (const V3& v : facing[i].mPositions) {
            sx += v.x;
            sy += v.y;
        }
        const float n = float(facing[i].mPositions.size());
        if (i < 2) {
            EXPECT_NEAR(sx / n, p.x, 1e-4f) << i;
            EXPECT_NEAR(sy / n, p.y, 1e-4f) << i;
        }
    }
    // Seen from the camera at +z the image's right is +x and its down -y:
    // the text reads left to right, its lines going down.
    EXPECT_NEAR(facing[0].mObject.m[0], 1.0f, 1e-5f);
    EXPECT_NEAR(facing[0].mObject.m[5], -1.0f, 1e-5f);
}

// Recorded texts need the camera: a frame without one makes no glyphs of
// them, so none are left behind to be drawn over another frame's ranges.
TEST_F(CDebugTextTest, RecordedTextsWaitForACamera)
{
    const V4 white(1, 1, 1, 1);
    mDebug.DrawText(V3(0, 0, 0), "abc", true, true, white, 0.01f);
    mDebug.DrawTextProjected(V3(0, 0, 0), "abc", true, white, 1.0f);
    EXPECT_TRUE(Frame().empty());
    EXPECT_TRUE(D().GetQueue(Obj::geomText3D).empty() || D().GetQueue(Obj::geomText3D)[0].IsEmpty());
    mDebug.SetCamera(qor::gfxScnCam(mCamera.get()));
    mDebug.DrawText(V3(0, 0, 0), "x", true, true, white, 0.01f);
    const std::vector<TCommit> facing = Of(Frame(), 4, true);
    ASSERT_EQ(facing.size(), 1u);
    EXPECT_EQ(facing[0].mRange.y - facing[0].mRange.x, 2u) << "only this frame's one glyph";
}

TEST_F(CDebugTextTest, ANullTextIsAnEmptyTextInEveryForm)
{
    mDebug.SetCamera(qor::gfxScnCam(mCamera.get()));
    const V4 white(1, 1, 1, 1);
    for (const bool centred : {false, true}) {
        mDebug.DrawText(V2(10, 10), nullptr, centred, white, 1.0f);
        mDebug.DrawText(V3(0, 0, 0), nullptr, centred, false, white, 1.0f);
        mDebug.DrawText(V3(0, 0, 0), nullptr, centred, true, white, 1.0f);
        mDebug.DrawTextProjected(V3(0, 0, 0), nullptr, centred, white, 1.0f);
        D().DrawText(V2(10, 10), nullptr, centred, white, 1.0f);
        ASSERT_EQ(D().Get3DTexts().size(), 1u);
        EXPECT_STREQ(D().Get3DTexts()[0].mText.c_str(), "");
        ASSERT_EQ(D().GetProjectedTexts().size(), 1u);
        EXPECT_STREQ(D().GetProjectedTexts()[0].mText.c_str(), "");
        EXPECT_TRUE(D().HasContent());
        bool rendered = false;
        const std::vector<TCommit> commits = Frame(&rendered);
        EXPECT_TRUE(rendered);
        EXPECT_TRUE(commits.empty()) << "no glyph to draw";
    }
    qor::gfxGuiDebugObj empty;
    empty.DrawText(V2(0, 0), nullptr, true, white, 1.0f);
    EXPECT_EQ(empty.GetCharWidth(), 0u);
    EXPECT_EQ(empty.InitText(qor::gfxManager(), 0, white, 1u), 0);
}

TEST_F(CDebugTextTest, AColourWithoutAlphaQueuesNoGlyphButRecordsTheText)
{
    const V4 clear(1, 1, 1, 0);
    mDebug.DrawText(V2(10, 10), "ab", false, clear, 1.0f);
    mDebug.DrawText(V3(0, 0, 0), "ab", false, true, clear, 1.0f);
    mDebug.DrawTextProjected(V3(0, 0, 0), "ab", false, clear, 1.0f);
    EXPECT_TRUE(D().GetQueue(Obj::geomTex2D).empty() || D().GetQueue(Obj::geomTex2D)[0].IsEmpty());
    EXPECT_EQ(D().Get3DTexts().size(), 1u);
    EXPECT_EQ(D().GetProjectedTexts().size(), 1u);
    EXPECT_TRUE(D().HasContent());
    EXPECT_EQ(mDebug.InitText(qor::gfxManager(), 1, clear, 1u), 0) << "a second set-up keeps the first font";
    EXPECT_EQ(mDebug.GetCharWidth(), 10u);
}

// Two translucent textured triangles over a white texel of the glyph page:
// blended farther first whatever the order they were queued in.
TEST_F(CDebugTextTest, TexturedTranslucentTrianglesAreDrawnBackToFront)
{
    mDebug.SetCamera(qor::gfxScnCam(mCamera.get()));
    const qor::gal::CTextureBase* page = D().GetTextHandler().GetPage(0);
    ASSERT_NE(page, nullptr);
    const std::uint32_t side = D().GetTextHandler().GetTextureSize().x;
    const std::vector<std::uint8_t> texels = qortest::ReadTextureRGBA(page, int(side), int(side));
    V2 uv(-1, -1);
    for (std::uint32_t i = 0; i + 3 < texels.size() && uv.x < 0; i += 4) {
        if (texels[i] == 255 && texels[i + 1] == 255 && texels[i + 2] == 255 && texels[i + 3] == 255) {
            const std::uint32_t t = i / 4;
            uv = V2((float(t % side) + 0.5f) / float(side), (float(t / side) + 0.5f) / float(side));
        }
    }
    ASSERT_GE(uv.x, 0.0f) << "the page has a glyph texel";
    const V4 none(0, 0, 0, 0);
    for (const bool nearFirst : {true, false}) {
        const auto tri = [&](float z, const V4& colour) {
            D().DrawTriangle(V3(-3, -3, z), V3(3, -3, z), V3(0, 3, z), uv, uv, uv, none, colour, 0u);
        };
        if (nearFirst) {
            tri(2, V4(1, 0, 0, 0.75f));
            tri(0, V4(0, 0, 1, 0.75f));
        } else {
            tri(0, V4(0, 0, 1, 0.75f));
            tri(2, V4(1, 0, 0, 0.75f));
        }
        const auto centre = At(Pixels(), mWidth / 2, mHeight / 2);
        EXPECT_NEAR(centre[0], 191, 3) << nearFirst;
        EXPECT_NEAR(centre[2], 47, 3) << nearFirst;
    }
}

} // namespace
