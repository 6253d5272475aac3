// Sprite batches on a headless context: the vertices and indices a batch
// keeps for its sprites, reuse of sprites that came back, the draw list and
// its modes, one draw call per run of sprites with equal shader state, the
// statistics, and sprites landing on the pixels their screen rectangles say.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "GLRecorder.h"
#include "GuiSpriteFixture.h"
#include "NoticeRecorder.h"
#include "VynScope.h"
#include "gal/Geometry.h"
#include "vyn/stats.h"

namespace {
namespace gui_sprite_batch_test {

using qor::galTexture;
using qor::gfxGuiSprite;
using qor::gfxGuiSpriteDesc;
using qor::GVec2;
using qor::GVec4;
using qor::gfx::CGuiSprite;
using qor::gfx::CGuiSpriteBatchObj;
using qortest::CGuiSpriteTest;

const GVec4<float> kWhite(1, 1, 1, 1);
const GVec2<float> kUnscaled(1, 1);

class GuiSpriteBatch : public CGuiSpriteTest {
protected:
    CGuiSpriteBatchObj* Batch() const { return mBatch.Get(); }
    std::vector<std::uint16_t> Indices() const
    {
        const auto& i = Batch()->GetIndices();
        return std::vector<std::uint16_t>(i.begin(), i.end());
    }
    // A sprite of the batch showing `texture` over the screen rectangle.
    gfxGuiSprite Sprite(const galTexture& texture, float x, float y, float w, float h, GVec4<float> color = kWhite)
    {
        gfxGuiSprite sprite = mBatch.CreateSprite();
        EXPECT_TRUE(sprite.Init(GVec2<float>(x, y), gfxGuiSpriteDesc(texture, w, h), 0.0f, color, kUnscaled));
        return sprite;
    }
    static int Stat(const char* name)
    {
        const unsigned int id =
            qor::vyn::Stats_FindOrCreate<int>(qor::vyn::TStatName("gfx_Draw"), qor::vyn::TStatName(name));
        return id == qor::vyn::kStatInvalid ? -1 : qor::vyn::Stats_Get<int>(id);
    }
    // The index counts of the recorded draws, in order.
    static std::vector<std::string> DrawCounts(const qortest::CGLRecorder& recorder)
    {
        std::vector<std::string> counts;
        for (const std::string& call : recorder.Of("DrawElements")) {
            const std::size_t a = call.find(", ");
            const std::size_t b = call.find(", ", a + 2);
            counts.push_back(call.substr(a + 2, b - a - 2));
        }
        return counts;
    }
};

TEST_F(GuiSpriteBatch, EachSpriteOwnsFourVerticesAndEachAddSixIndices)
{
    gfxGuiSprite a = mBatch.CreateSprite();
    gfxGuiSprite b = mBatch.CreateSprite();
    ASSERT_TRUE(a.IsOk() && b.IsOk());
    EXPECT_EQ(0u, a.Get()->GetFirstVertex());
    EXPECT_EQ(4u, b.Get()->GetFirstVertex());
    EXPECT_EQ(8u, Batch()->GetVertices().size());
    for (const auto& v : Batch()->GetVertices()) EXPECT_EQ(qor::GVec3<float>(0, 0, 0), v.mPosition);

    mBatch.Add(a, false);
    EXPECT_EQ((std::vector<std::uint16_t>{2, 1, 0, 0, 3, 2}), Indices());
    mBatch.Add(b, false);
    mBatch.Add(a, false); // a sprite may be drawn twice
    EXPECT_EQ((std::vector<std::uint16_t>{2, 1, 0, 0, 3, 2, 6, 5, 4, 4, 7, 6, 2, 1, 0, 0, 3, 2}), Indices());
    EXPECT_EQ(3u, Batch()->GetSpriteCount());

    // Nothing for an empty handle or a sprite of another batch, whose vertex
    // numbers mean nothing here.
    mBatch.Add(gfxGuiSprite(), false);
    qor::gfxGuiSpriteBatchObj other = mApi.GetGui().CreateSpriteBatchObj(HStr("Other"));
    gfxGuiSprite foreign = other.CreateSprite();
    ASSERT_TRUE(foreign.IsOk());
    mBatch.Add(foreign, false);
    EXPECT_EQ(3u, Batch()->GetSpriteCount());
    EXPECT_EQ(18u, Batch()->GetIndices().size());
    foreign.Reset();
    other.Reset();

    // An empty batch handle answers an empty sprite.
    EXPECT_FALSE(qor::gfxGuiSpriteBatchObj().CreateSprite().IsOk());
}

TEST_F(GuiSpriteBatch, ASpriteThatCameBackIsTheNextOneMade)
{
    gfxGuiSprite a = Sprite(Solid(0xFF0000FFu), 1, 2, 3, 4);
    CGuiSprite* first = a.Get();
    const qor::gal::CShaderInstance* instance = first->GetShaderInstance();
    mBatch.Add(a, false);
    a.Reset();
    EXPECT_EQ(0u, Batch()->GetFreeSpriteCount()) << "the draw list still holds it";
    mBatch.Clear();
    EXPECT_EQ(1u, Batch()->GetFreeSpriteCount());

    gfxGuiSprite again = mBatch.CreateSprite();
    EXPECT_EQ(first, again.Get());
    EXPECT_EQ(0u, again.Get()->GetFirstVertex());
    EXPECT_EQ(instance, again.Get()->GetShaderInstance()) << "returned as it was";
    EXPECT_EQ(4u, Batch()->GetVertices().size()) << "no new vertices";
    EXPECT_EQ(qor::GVec3<float>(1, 2, 0), Quad(again)[0].mPosition) << "its vertices kept";

    gfxGuiSprite fresh = mBatch.CreateSprite();
    EXPECT_NE(first, fresh.Get());
    EXPECT_EQ(4u, fresh.Get()->GetFirstVertex());
    // One made and never held goes back to the pool with its batch.
    EXPECT_NE(nullptr, Batch()->CreateSprite());
}

TEST_F(GuiSpriteBatch, ClearEmptiesTheListAndResetsTheModes)
{
    const galTexture texture = Solid(0xFFFFFFFFu);
    gfxGuiSprite a = Sprite(texture, 0, 0, 4, 4);
    gfxGuiSprite b = Sprite(texture, 0, 0, 4, 4);
    mBatch.SetMode(1, true);
    mBatch.Add(a, true);
    EXPECT_EQ(1u, Param<unsigned int>(a, CGuiSprite::mBlend_c));
    EXPECT_TRUE(Param<bool>(a, CGuiSprite::mModulate_c));
    EXPECT_TRUE(Param<bool>(a, CGuiSprite::mFilter_c));
    // A later mode is for later sprites.
    mBatch.SetMode(2, false);
    EXPECT_EQ(1u, Param<unsigned int>(a, CGuiSprite::mBlend_c));

    const std::uint32_t capacity = Batch()->GetIndices().capacity();
    mBatch.Clear();
    EXPECT_EQ(0u, Batch()->GetSpriteCount());
    EXPECT_EQ(0u, Batch()->GetIndices().size());
    EXPECT_EQ(capacity, Batch()->GetIndices().capacity()) << "kept for the next frame";
    EXPECT_EQ(0u, Batch()->GetBlendMode());
    EXPECT_FALSE(Batch()->GetModulate());
    EXPECT_EQ(8u, Batch()->GetVertices().size());

    mBatch.Add(b, false);
    EXPECT_EQ(0u, Param<unsigned int>(b, CGuiSprite::mBlend_c));
    EXPECT_FALSE(Param<bool>(b, CGuiSprite::mModulate_c));
}

// Rewind against Clear: two batches driven alike over random runs, one
// emptied by Clear and the other by Rewind, mostly the way a canvas redraws
// (empty, make a sprite, set it up, add it, drop the handle) but also with
// handles kept across the emptying, sprites added twice or after others,
// made and dropped unused, failed set-ups and mode changes. Every so often
// (not after each step, so that what Rewind keeps lives through several)
// the lists, the sprites handed out, the indices, the free lists, the modes
// and each listed sprite's shader modes must be the same.
TEST_F(GuiSpriteBatch, RewindMatchesClearOverRandomRuns)
{
    const galTexture texture = Solid(0xFFFFFFFFu);
    qor::gfxGuiSpriteBatchObj rewound = mApi.GetGui().CreateSpriteBatchObj(HStr("Rewound"));
    ASSERT_TRUE(rewound.IsOk());
    const qor::gfxGuiSpriteBatchObj batches[2] = {mBatch, rewound};
    for (const unsigned seed : {4u, 29u, 71u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        std::vector<gfxGuiSprite> held[2];
        const auto same = [&](const char* when) {
            SCOPED_TRACE(when);
            const CGuiSpriteBatchObj* a = batches[0].Get();
            const CGuiSpriteBatchObj* b = batches[1].Get();
            ASSERT_EQ(a->GetSpriteCount(), b->GetSpriteCount());
            for (std::uint32_t i = 0; i < a->GetSpriteCount(); ++i) {
                const gfxGuiSprite x(a->GetSprite(i)), y(b->GetSprite(i));
                EXPECT_EQ(x.Get()->GetFirstVertex(), y.Get()->GetFirstVertex()) << i;
                EXPECT_EQ(Param<unsigned int>(x, CGuiSprite::mBlend_c), Param<unsigned int>(y, CGuiSprite::mBlend_c));
                EXPECT_EQ(Param<bool>(x, CGuiSprite::mModulate_c), Param<bool>(y, CGuiSprite::mModulate_c));
                EXPECT_EQ(Param<bool>(x, CGuiSprite::mFilter_c), Param<bool>(y, CGuiSprite::mFilter_c));
            }
            const auto& ia = a->GetIndices();
            const auto& ib = b->GetIndices();
            EXPECT_EQ(std::vector<std::uint16_t>(ia.begin(), ia.end()),
                      std::vector<std::uint16_t>(ib.begin(), ib.end()));
            EXPECT_EQ(a->GetFreeSpriteCount(), b->GetFreeSpriteCount());
            EXPECT_EQ(a->GetVertices().size(), b->GetVertices().size());
            EXPECT_EQ(a->GetBlendMode(), b->GetBlendMode());
            EXPECT_EQ(a->GetModulate(), b->GetModulate());
        };
        for (int step = 0; step < 600; ++step) {
            const int op = pick(10);
            const bool filter = pick(2) == 0;
            const float x = static_cast<float>(pick(20));
            const bool textured = pick(8) != 0; // without a texture the set-up fails
            const auto setUp = [&](const gfxGuiSprite& sprite) {
                (void)sprite.Init(GVec2<float>(x, x), gfxGuiSpriteDesc(textured ? texture : galTexture(), 4, 4), 0.0f,
                                  kWhite, kUnscaled);
            };
            if (op <= 3) {
                // A canvas's redraw: empty, then one sprite or none.
                batches[0].Clear();
                batches[1].Rewind();
                if (op == 3) continue;
                for (const auto& batch : batches) {
                    const gfxGuiSprite sprite = batch.CreateSprite();
                    setUp(sprite);
                    if (textured) batch.Add(sprite, filter);
                }
            } else if (op == 4) {
                for (int k = 0; k < 2; ++k) held[k].push_back(batches[k].CreateSprite());
                if (pick(2) == 0)
                    for (int k = 0; k < 2; ++k) setUp(held[k].back());
            } else if (op == 5 && !held[0].empty()) {
                const std::size_t i = static_cast<std::size_t>(pick(static_cast<int>(held[0].size())));
                for (int k = 0; k < 2; ++k) batches[k].Add(held[k][i], filter);
            } else if (op == 6 && !held[0].empty()) {
                const std::size_t i = static_cast<std::size_t>(pick(static_cast<int>(held[0].size())));
                for (int k = 0; k < 2; ++k) held[k].erase(held[k].begin() + static_cast<std::ptrdiff_t>(i));
            } else if (op == 7) {
                const unsigned int mode = static_cast<unsigned int>(pick(3));
                for (const auto& batch : batches) batch.SetMode(mode, filter);
            } else if (op == 8) {
                same("step");
            } else if (op == 9) {
                // Handed out and dropped unused: back to the free list.
                for (const auto& batch : batches) (void)batch.CreateSprite();
            }
            if (HasFatalFailure()) return;
        }
        held[0].clear();
        held[1].clear();
        same("end of the run");
    }
}

TEST_F(GuiSpriteBatch, OneDrawPerRunOfEqualShaderState)
{
    const galTexture one = Solid(0xFF0000FFu);
    const galTexture two = Solid(0xFF00FF00u);
    gfxGuiSprite a = Sprite(one, 0, 0, 8, 8);
    gfxGuiSprite b = Sprite(one, 8, 0, 8, 8);
    gfxGuiSprite c = Sprite(two, 16, 0, 8, 8);

    struct {
        const char* mOrder;
        std::vector<gfxGuiSprite*> mSprites;
        std::vector<std::string> mCounts; // indices per draw
    } const kCases[] = {
        {"A B C", {&a, &b, &c}, {"12", "6"}},
        {"A C B", {&a, &c, &b}, {"6", "6", "6"}},
        {"C A B", {&c, &a, &b}, {"6", "12"}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.mOrder);
        mBatch.Clear();
        for (gfxGuiSprite* s : k.mSprites) mBatch.Add(*s, false);
        const int batches = Stat("SpriteBatches");
        const int polys = Stat("SpriteBatchPolyCount");
        const int objs = Stat("SpriteBatchObjs");
        qortest::CGLRecorder recorder(true);
        bool rendered = false;
        (void)Frame(&rendered);
        EXPECT_TRUE(rendered);
        EXPECT_EQ(k.mCounts, DrawCounts(recorder)) << recorder.Text();
        EXPECT_EQ(batches + static_cast<int>(k.mCounts.size()), Stat("SpriteBatches"));
        EXPECT_EQ(polys + 6, Stat("SpriteBatchPolyCount"));
        EXPECT_EQ(objs + 1, Stat("SpriteBatchObjs"));
    }

    // The same texture in another mode is another run.
    mBatch.Clear();
    mBatch.Add(a, false);
    mBatch.SetMode(1, false);
    mBatch.Add(b, false);
    qortest::CGLRecorder recorder(true);
    (void)Frame();
    EXPECT_EQ((std::vector<std::string>{"6", "6"}), DrawCounts(recorder));
}

TEST_F(GuiSpriteBatch, NothingIsDrawnWithoutSpritesOrWhileSpritesAreOff)
{
    bool rendered = false;
    {
        qortest::CGLRecorder recorder(true);
        (void)Frame(&rendered);
        EXPECT_TRUE(rendered);
        EXPECT_EQ(0u, recorder.Count("DrawElements"));
    }
    gfxGuiSprite a = Sprite(Solid(0xFFFFFFFFu), 0, 0, 8, 8);
    mBatch.Add(a, false);
    CGuiSpriteBatchObj::mRenderEnabled = false;
    {
        qortest::CGLRecorder recorder(true);
        const TImage image = Frame(&rendered);
        EXPECT_TRUE(rendered);
        EXPECT_EQ(0u, recorder.Count("DrawElements"));
        EXPECT_EQ(kClear, At(image, 2, 2));
    }
    CGuiSpriteBatchObj::mRenderEnabled = true;
    EXPECT_FALSE(Batch()->Render(nullptr));
    EXPECT_EQ(1u, Batch()->GetSpriteCount()) << "a refused render keeps the list";
}

TEST_F(GuiSpriteBatch, SpritesLandOnTheirScreenRectangles)
{
    // Vertex colours over a white texture, and a texture's own colour under
    // white: each ends up where its rectangle says (y downwards).
    const galTexture white = Solid(0xFFFFFFFFu);
    const galTexture green = Solid(0xFF00FF00u);
    gfxGuiSprite red = Sprite(white, 2, 4, 8, 6, GVec4<float>(1, 0, 0, 1));
    gfxGuiSprite other = Sprite(green, 16, 20, 10, 12);
    mBatch.Add(red, false);
    mBatch.Add(other, false);
    bool rendered = false;
    const TImage image = Frame(&rendered);
    ASSERT_TRUE(rendered);
    ASSERT_EQ(static_cast<std::size_t>(4 * kSize * kSize), image.size());
    int wrong = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            TPixel want = kClear;
            if (x >= 2 && x < 10 && y >= 4 && y < 10) want = {255, 0, 0, 255};
            if (x >= 16 && x < 26 && y >= 20 && y < 32) want = {0, 255, 0, 255};
            if (At(image, x, y) != want) ++wrong;
        }
    EXPECT_EQ(0, wrong);

    // A sprite that is made but not added is not drawn, though its vertices
    // go to the device with the others.
    gfxGuiSprite unused = Sprite(white, 0, 0, 32, 32);
    EXPECT_EQ(kClear, At(Frame(), 0, 0));
}

TEST_F(GuiSpriteBatch, TheModeASpriteWasAddedWithDecidesHowItCovers)
{
    // Half-transparent red over the blue clear colour: mode 0 writes it as
    // it is, mode 1 blends it with what is there.
    const galTexture white = Solid(0xFFFFFFFFu);
    gfxGuiSprite opaque = Sprite(white, 0, 0, 16, 32, GVec4<float>(1, 0, 0, 0.5f));
    gfxGuiSprite blended = Sprite(white, 16, 0, 16, 32, GVec4<float>(1, 0, 0, 0.5f));
    mBatch.Add(opaque, false);
    mBatch.SetMode(1, true);
    mBatch.Add(blended, false);
    const TImage image = Frame();
    const TPixel a = At(image, 4, 4);
    const TPixel b = At(image, 20, 4);
    EXPECT_EQ(255, a[0]);
    EXPECT_EQ(0, a[2]);
    EXPECT_NEAR(127, b[0], 2);
    EXPECT_NEAR(128, b[2], 2);
}

TEST_F(GuiSpriteBatch, AfterAContextLossTheNextRenderRefillsTheGeometry)
{
    gfxGuiSprite s = Sprite(Solid(0xFFFFFFFFu), 0, 0, 16, 16, GVec4<float>(1, 0, 0, 1));
    mBatch.Add(s, false);
    EXPECT_EQ((TPixel{255, 0, 0, 255}), At(Frame(), 4, 4));

    qor::gal::CGeometry* geometry = Batch()->GetGeometry();
    ASSERT_NE(nullptr, geometry);
    EXPECT_TRUE(Manager()->UnloadResources());
    EXPECT_FALSE(geometry->IsLoaded());
    Manager()->ReloadResources();
    EXPECT_TRUE(geometry->IsLoaded());
    EXPECT_EQ(0u, geometry->GetSubSetCount()) << "rebuilt empty";
    EXPECT_EQ(geometry, Batch()->GetGeometry());

    bool rendered = false;
    const TImage image = Frame(&rendered);
    EXPECT_TRUE(rendered);
    EXPECT_EQ((TPixel{255, 0, 0, 255}), At(image, 4, 4));
    EXPECT_EQ(kClear, At(image, 20, 20));
}

TEST_F(GuiSpriteBatch, TheReferenceResolutionIsTheScreen)
{
    // Twice the target's size: a sprite over the second half of each axis
    // fills the target's bottom-right quadrant.
    SetScreen(2 * kSize, 2 * kSize);
    gfxGuiSprite s = Sprite(Solid(0xFFFFFFFFu), kSize, kSize, kSize, kSize, GVec4<float>(0, 1, 0, 1));
    mBatch.Add(s, false);
    const TImage image = Frame();
    EXPECT_EQ(kClear, At(image, kSize / 2 - 1, kSize / 2 - 1));
    EXPECT_EQ((TPixel{0, 255, 0, 255}), At(image, kSize / 2, kSize / 2));
    EXPECT_EQ((TPixel{0, 255, 0, 255}), At(image, kSize - 1, kSize - 1));
    EXPECT_EQ(kClear, At(image, kSize - 1, 0));

    // The display resolution instead: without a main display, the target's
    // viewport.
    mBatch.SetUseDisplayResolution(true);
    if (qor::sal::IDisplay::GetMainDisplay() == nullptr) {
        const TImage own = Frame();
        EXPECT_EQ(kClear, At(own, kSize - 1, kSize - 1)) << "at (32, 32) the sprite starts past the target";
    }
}

TEST_F(GuiSpriteBatch, ASpriteHeldPastItsBatchKeepsNoPointerToIt)
{
    const galTexture white = Solid(0xFFFFFFFFu);
    qor::gfxGuiSpriteBatchObj other = mApi.GetGui().CreateSpriteBatchObj(HStr("Other"));
    gfxGuiSprite held = other.CreateSprite();
    ASSERT_TRUE(held.IsOk());
    ASSERT_TRUE(held.Init(GVec2<float>(0, 0), gfxGuiSpriteDesc(white, 4, 4), 0.0f, kWhite, kUnscaled));
    other.Add(held, false);
    other.Reset(); // the last hold on the batch: it goes with a sprite still held
    EXPECT_EQ(nullptr, held.Get()->GetBatch());
    EXPECT_TRUE(Quad(held).empty());
    // Setting it up again writes into no freed vertex array, and letting go
    // of it afterwards touches no freed batch.
    (void)held.Init(GVec2<float>(1, 1), gfxGuiSpriteDesc(white, 2, 2), 0.5f, kWhite, kUnscaled);
    EXPECT_EQ(nullptr, held.Get()->GetBatch());
    held.Reset();
}

TEST_F(GuiSpriteBatch, ABatchNumbersAtMostItsLimitOfSprites)
{
    std::vector<gfxGuiSprite> held;
    held.reserve(CGuiSpriteBatchObj::kMaxSprites);
    for (std::uint32_t i = 0; i < CGuiSpriteBatchObj::kMaxSprites; ++i) {
        held.push_back(mBatch.CreateSprite());
        ASSERT_TRUE(held.back().IsOk()) << i;
    }
    EXPECT_EQ(4u * CGuiSpriteBatchObj::kMaxSprites, Batch()->GetVertices().size());
    EXPECT_EQ(65528u, held.back().Get()->GetFirstVertex());
    EXPECT_FALSE(mBatch.CreateSprite().IsOk()) << "its vertices would not fit 16-bit numbers";
    // One that comes back can be made again.
    held.pop_back();
    EXPECT_TRUE(mBatch.CreateSprite().IsOk());
}

} // namespace gui_sprite_batch_test
} // namespace

namespace {
namespace gui_sprite_batch_test {

// A GUI whose graphics root has no render interface: there is no shader
// "GuiShader" and no geometry to draw with.
using GuiSpriteBatchWithoutDevice = qortest::CVynTest;

TEST_F(GuiSpriteBatchWithoutDevice, TakesSpritesButRefusesToDraw)
{
    using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
    auto* root = qor::vyn::mem::New<qor::gfx::CAPI>();
    root->AddRef();
    auto* guiObject = qor::vyn::mem::New<qor::gfx::CGui>();
    {
        const qor::gfxGui gui(guiObject);
        ASSERT_TRUE(guiObject->Init(root));
        qortest::CNoticeRecorder notices;
        qor::gfxGuiSpriteBatchObj batch = gui.CreateSpriteBatchObj(HStr("Bare"));
        ASSERT_TRUE(batch.IsOk());
        EXPECT_NE(std::string::npos, notices.sMessage.find("GuiShader")) << notices.sMessage;
        EXPECT_TRUE(batch.Get()->Render(nullptr)) << "nothing to draw yet";

        gfxGuiSprite sprite = batch.CreateSprite();
        ASSERT_TRUE(sprite.IsOk());
        EXPECT_EQ(nullptr, sprite.Get()->GetShaderInstance());
        batch.Add(sprite, false);
        EXPECT_EQ(1u, batch.Get()->GetSpriteCount());
        EXPECT_FALSE(batch.Get()->Render(nullptr));
    }
    root->Release();
}

} // namespace gui_sprite_batch_test
} // namespace
