// GUI sprites and sprite descriptors on a real batch over a headless
// context: the four vertices a sprite writes for its placement, picture and
// colour, clipping, flips, the shader parameters it keeps, and what each
// descriptor constructor makes of a texture.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "GuiSpriteFixture.h"

namespace {
namespace gui_sprite_test {

using qor::galTexture;
using qor::gfxGuiSprite;
using qor::gfxGuiSpriteDesc;
using qor::GVec2;
using qor::GVec4;
using qor::gfx::CGuiSprite;
using qortest::CGuiSpriteTest;

constexpr float kPi = 3.14159265358979f;
const GVec4<float> kWhite(1, 1, 1, 1);
const GVec2<float> kUnscaled(1, 1);

using GuiSprite = CGuiSpriteTest;

TEST_F(GuiSprite, SetWritesCornersTextureRectangleAndColour)
{
    const galTexture texture = Texture(256, 128);
    const gfxGuiSpriteDesc desc(texture, 64, 32, 64, 32, 32, 16);
    gfxGuiSprite sprite = mBatch.CreateSprite();
    ASSERT_TRUE(sprite.Init(GVec2<float>(100, 100), desc, 0.0f, GVec4<float>(1.0f, 0.5f, 0.0f, 1.0f), kUnscaled));

    const float corners[4][2] = {{68, 84}, {132, 84}, {132, 116}, {68, 116}};
    const float uvs[4][2] = {{0.25f, 0.25f}, {0.5f, 0.25f}, {0.5f, 0.5f}, {0.25f, 0.5f}};
    const std::vector<CGuiSprite::TVertex> v = Quad(sprite);
    ASSERT_EQ(4u, v.size());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(corners[i][0], v[i].mPosition.x) << i;
        EXPECT_EQ(corners[i][1], v[i].mPosition.y) << i;
        EXPECT_EQ(uvs[i][0], v[i].mUV.x) << i;
        EXPECT_EQ(uvs[i][1], v[i].mUV.y) << i;
        EXPECT_EQ(qor::GVec4<std::uint8_t>(255, 127, 0, 255), v[i].mColor) << i;
    }
    EXPECT_EQ(texture.Get(), TextureOf(sprite));
    EXPECT_TRUE(Param<bool>(sprite, CGuiSprite::mFastPath_c));

    // Turning rewrites the positions only, and leaves "FastPath" as it was
    // until the next full set-up.
    sprite.SetAngle(kPi / 2);
    const float turned[4][2] = {{116, 68}, {116, 132}, {84, 132}, {84, 68}};
    const std::vector<CGuiSprite::TVertex> t = Quad(sprite);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(turned[i][0], t[i].mPosition.x, 1e-3f) << i;
        EXPECT_NEAR(turned[i][1], t[i].mPosition.y, 1e-3f) << i;
        EXPECT_EQ(v[i].mUV, t[i].mUV);
    }
    EXPECT_TRUE(Param<bool>(sprite, CGuiSprite::mFastPath_c));
    sprite.SetSpriteDesc(desc);
    EXPECT_FALSE(Param<bool>(sprite, CGuiSprite::mFastPath_c));

    // Moving, scaling, re-centring and recolouring.
    sprite.SetAngle(0.0f);
    sprite.SetPosition(10, 20);
    sprite.SetSize(2.0f);
    sprite.SetCenter(GVec2<float>(0, 0));
    sprite.SetColor(GVec4<float>(0.0f, 0.0f, 1.0f, 0.5f));
    const std::vector<CGuiSprite::TVertex> m = Quad(sprite);
    EXPECT_EQ(qor::GVec3<float>(10, 20, 0), m[0].mPosition);
    EXPECT_EQ(qor::GVec3<float>(138, 84, 0), m[2].mPosition);
    EXPECT_EQ(qor::GVec4<std::uint8_t>(0, 0, 255, 127), m[3].mColor);
    EXPECT_EQ(GVec2<float>(0, 0), sprite.GetCenter());

    sprite.SetFlippingFlags(true, true);
    const std::vector<CGuiSprite::TVertex> f = Quad(sprite);
    EXPECT_EQ(GVec2<float>(0.5f, 0.5f), f[0].mUV);
    EXPECT_EQ(GVec2<float>(0.25f, 0.25f), f[2].mUV);
    // A full set-up clears the flips.
    ASSERT_TRUE(sprite.Init(desc));
    EXPECT_EQ(GVec2<float>(0.25f, 0.25f), Quad(sprite)[0].mUV);
}

TEST_F(GuiSprite, RefusedSetUpsLeaveTheSpriteAsItWas)
{
    const galTexture texture = Texture(100, 100);
    gfxGuiSprite sprite = mBatch.CreateSprite();
    ASSERT_TRUE(sprite.Init(gfxGuiSpriteDesc(texture)));
    const std::vector<CGuiSprite::TVertex> before = Quad(sprite);

    EXPECT_FALSE(sprite.Init(gfxGuiSpriteDesc())) << "no texture";
    EXPECT_FALSE(
        sprite.Init(GVec2<float>(0, 0), gfxGuiSpriteDesc(texture), GVec4<float>(200, 0, 300, 100), kWhite, kUnscaled))
        << "wholly outside the clip";
    const std::vector<CGuiSprite::TVertex> after = Quad(sprite);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(before[i].mPosition, after[i].mPosition);
        EXPECT_EQ(before[i].mUV, after[i].mUV);
    }
    EXPECT_EQ(texture.Get(), TextureOf(sprite));

    gfxGuiSprite empty;
    EXPECT_FALSE(empty.Init(gfxGuiSpriteDesc(texture)));
    empty.SetPosition(1, 2);
    EXPECT_EQ(GVec2<float>(0, 0), empty.GetCenter());
}

TEST_F(GuiSprite, ClippedSetShowsOnlyWhatIsInside)
{
    const galTexture texture = Texture(100, 100);
    gfxGuiSprite sprite = mBatch.CreateSprite();
    // Placed by its pivot (50, 50) at (50, 50): the picture spans 0..100.
    const gfxGuiSpriteDesc desc(texture, 0, 0, 100, 100, 50, 50);
    ASSERT_TRUE(sprite.Init(GVec2<float>(50, 50), desc, GVec4<float>(50, 0, 200, 200), kWhite, kUnscaled));
    const std::vector<CGuiSprite::TVertex> v = Quad(sprite);
    EXPECT_EQ(qor::GVec3<float>(50, 0, 0), v[0].mPosition);
    EXPECT_EQ(qor::GVec3<float>(100, 100, 0), v[2].mPosition);
    EXPECT_EQ(GVec2<float>(0.5f, 0.0f), v[0].mUV);
    EXPECT_EQ(GVec2<float>(1.0f, 1.0f), v[2].mUV);
    EXPECT_EQ(GVec2<float>(0, 0), sprite.GetCenter()) << "the clipped picture has its pivot at its corner";
}

TEST_F(GuiSprite, ModeGoesIntoTheShaderInstanceOnlyWhenItChanges)
{
    gfxGuiSprite sprite = mBatch.CreateSprite();
    ASSERT_TRUE(sprite.Init(gfxGuiSpriteDesc(Texture(4, 4))));
    CGuiSprite* s = sprite.Get();
    const qor::gal::CShaderInstance* instance = s->GetShaderInstance();
    ASSERT_NE(nullptr, instance);
    EXPECT_NE(mBatch.Get()->GetShaderInstance(), instance) << "each sprite has its own clone";
    EXPECT_NE(-1, CGuiSprite::mBlend_c);
    EXPECT_NE(-1, CGuiSprite::mTexture_c);

    s->SetMode(1, true, true);
    EXPECT_EQ(1u, Param<unsigned int>(sprite, CGuiSprite::mBlend_c));
    EXPECT_TRUE(Param<bool>(sprite, CGuiSprite::mModulate_c));
    EXPECT_TRUE(Param<bool>(sprite, CGuiSprite::mFilter_c));
    const std::uint32_t pass = static_cast<std::uint32_t>(Pass().mIndex);
    EXPECT_EQ(1, instance->GetPassVariation(pass)) << "blend mode 1: the blended variation";

    const std::uint32_t id = instance->GetID();
    s->SetMode(1, true, true);
    EXPECT_EQ(id, instance->GetID());
    s->SetMode(0, false, false);
    EXPECT_EQ(0, instance->GetPassVariation(pass));
    EXPECT_NE(id, instance->GetID());
}

// The drawing parameters a sprite keeps in its shader instance, against a
// plain model of what each call must leave there, over random runs of
// placements, picture and mode changes and sprites going back to the batch
// and coming out again (they keep their instance and settings). A sprite
// that skips a write because it believes the instance already holds the
// value fails here whenever that belief is wrong.
TEST_F(GuiSprite, ShaderParametersFollowEveryChangeOverRandomRuns)
{
    struct TModel {
        const qor::gal::CTextureBase* mTexture = nullptr;
        unsigned int mBlend = 0;
        bool mModulate = false;
        bool mFilter = false;
        bool mFastPath = true;
        GVec2<float> mSize{1, 1};
        float mAngle = 0.0f;
        bool FastNow() const { return mSize.x == 1.0f && mSize.y == 1.0f && mAngle == 0.0f; }
    };
    const galTexture textures[3] = {Texture(8, 8), Texture(16, 4), Texture(2, 32)};
    for (const unsigned seed : {3u, 17u, 90u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        constexpr int kSprites = 4;
        gfxGuiSprite sprites[kSprites];
        TModel models[kSprites];
        // What a sprite keeps while it is back in the batch, by its address.
        std::vector<std::pair<const CGuiSprite*, TModel>> returned;
        for (int i = 0; i < kSprites; ++i) {
            sprites[i] = mBatch.CreateSprite();
            ASSERT_TRUE(sprites[i].Init(gfxGuiSpriteDesc(textures[0])));
            models[i].mTexture = textures[0].Get();
            models[i].mBlend = Param<unsigned int>(sprites[i], CGuiSprite::mBlend_c);
            models[i].mFilter = Param<bool>(sprites[i], CGuiSprite::mFilter_c);
        }
        for (int step = 0; step < 400; ++step) {
            const int i = pick(kSprites);
            CGuiSprite* s = sprites[i].Get();
            TModel& m = models[i];
            const bool on = pick(2) == 0;
            switch (pick(8)) {
            case 0: { // a picture, placed, scaled and turned
                const galTexture& texture = textures[pick(3)];
                const GVec2<float> size = on ? GVec2<float>(1, 1) : GVec2<float>(2, 1);
                const float angle = pick(3) == 0 ? 0.5f : 0.0f;
                ASSERT_TRUE(s->Set(GVec2<float>(1, 2), gfxGuiSpriteDesc(texture), kWhite, size, angle));
                m.mTexture = texture.Get();
                m.mSize = size;
                m.mAngle = angle;
                m.mFastPath = m.FastNow();
                break;
            }
            case 1: // refused: nothing changes
                EXPECT_FALSE(s->Set(GVec2<float>(0, 0), gfxGuiSpriteDesc(), kWhite, kUnscaled, 0.0f));
                break;
            case 2: { // another picture (or none), placement kept
                const int which = pick(4);
                const galTexture none;
                const galTexture& texture = which == 3 ? none : textures[which];
                s->SetSpriteDesc(gfxGuiSpriteDesc(texture));
                m.mTexture = texture.Get();
                m.mFastPath = m.FastNow();
                break;
            }
            case 3: { // a drawing mode
                const unsigned int blend = static_cast<unsigned int>(pick(3));
                const bool modulate = pick(2) == 0;
                s->SetMode(blend, modulate, on);
                if (blend != m.mBlend || modulate != m.mModulate || on != m.mFilter) {
                    m.mBlend = blend;
                    m.mModulate = modulate;
                    m.mFilter = on;
                    m.mFastPath = m.FastNow();
                }
                break;
            }
            case 4: // scale or turn: the stored "FastPath" waits for the next refresh
                if (on) {
                    s->SetSize(pick(2) == 0 ? GVec2<float>(1, 1) : GVec2<float>(3, 3));
                    m.mSize = s->mSizeFactor;
                } else {
                    s->SetAngle(pick(2) == 0 ? 0.0f : 1.0f);
                    m.mAngle = s->GetAngle();
                }
                break;
            case 5: // added to the draw list: the batch's modes and the filter
                mBatch.Add(sprites[i], on);
                if (m.mBlend != 0 || m.mModulate || m.mFilter != on) {
                    m.mBlend = 0;
                    m.mModulate = false;
                    m.mFilter = on;
                    m.mFastPath = m.FastNow();
                }
                break;
            case 6: // back to the batch and out again: the last one back comes out first
                mBatch.Clear();
                returned.emplace_back(s, m);
                sprites[i] = gfxGuiSprite();
                sprites[i] = mBatch.CreateSprite();
                ASSERT_EQ(returned.back().first, sprites[i].Get());
                m = returned.back().second;
                returned.pop_back();
                break;
            default: // one drawn and placed again
                s->SetPosition(GVec2<float>(static_cast<float>(step % 7), 0));
                break;
            }
            const gfxGuiSprite& sprite = sprites[i];
            ASSERT_EQ(m.mTexture, TextureOf(sprite)) << "step " << step;
            ASSERT_EQ(m.mBlend, Param<unsigned int>(sprite, CGuiSprite::mBlend_c)) << "step " << step;
            ASSERT_EQ(m.mModulate, Param<bool>(sprite, CGuiSprite::mModulate_c)) << "step " << step;
            ASSERT_EQ(m.mFilter, Param<bool>(sprite, CGuiSprite::mFilter_c)) << "step " << step;
            ASSERT_EQ(m.mFastPath, Param<bool>(sprite, CGuiSprite::mFastPath_c)) << "step " << step;
        }
        mBatch.Clear();
    }
}

TEST_F(GuiSprite, DescriptorConstructors)
{
    const galTexture texture = Texture(256, 128);
    struct {
        const char* mName;
        gfxGuiSpriteDesc mDesc;
        float mNumbers[8]; // width, height, centre x, y, u0, v0, u1, v1
        bool mTexture;
    } const kCases[] = {
        {"whole texture", gfxGuiSpriteDesc(texture), {256, 128, 0, 0, 0, 0, 1, 1}, true},
        {"whole texture at a size", gfxGuiSpriteDesc(texture, 10, 20), {10, 20, 0, 0, 0, 0, 1, 1}, true},
        {"a rectangle", gfxGuiSpriteDesc(texture, 64, 32, 64, 32), {64, 32, 0, 0, 0.25f, 0.25f, 0.5f, 0.5f}, true},
        {"a rectangle with a pivot",
         gfxGuiSpriteDesc(texture, 0, 64, 128, 64, 3, 4),
         {128, 64, 3, 4, 0, 0.5f, 0.5f, 1},
         true},
        {"no texture", gfxGuiSpriteDesc(galTexture()), {0, 0, 0, 0, 0, 0, 1, 1}, false},
        {"no texture, a rectangle", gfxGuiSpriteDesc(galTexture(), 1, 2, 3, 4, 5, 6), {0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"default", gfxGuiSpriteDesc(), {0, 0, 0, 0, 0, 0, 0, 0}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mName);
        const gfxGuiSpriteDesc& d = c.mDesc;
        const float got[8] = {d.mWidth, d.mHeight, d.mCenterX, d.mCenterY, d.mU0, d.mV0, d.mU1, d.mV1};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(c.mNumbers[i], got[i]) << "number " << i;
        EXPECT_EQ(c.mTexture, !d.mTexture.IsEmpty());
    }

    // Equal numbers and texture from different constructors compare equal.
    EXPECT_TRUE(gfxGuiSpriteDesc(texture) == gfxGuiSpriteDesc(texture, 0, 0, 256, 128));
    EXPECT_TRUE(gfxGuiSpriteDesc(texture) == gfxGuiSpriteDesc(texture, 256, 128));
    EXPECT_FALSE(gfxGuiSpriteDesc(texture) == gfxGuiSpriteDesc(Texture(256, 128)));
    EXPECT_FALSE(gfxGuiSpriteDesc(texture) == gfxGuiSpriteDesc(texture, 0, 0, 256, 128, 1, 0));

    // A texture that reports no size gives coordinates 0, not a division
    // by 0.
    const galTexture flat = Texture(0, 0);
    const gfxGuiSpriteDesc none(flat, 1, 1, 2, 2);
    EXPECT_EQ(0.0f, none.mU1);
    EXPECT_EQ(0.0f, none.mV1);
    EXPECT_EQ(2.0f, none.mWidth);
}

} // namespace gui_sprite_test
} // namespace
