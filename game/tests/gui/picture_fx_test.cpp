// The picture with effects: what each "fx" effect draws, redraw by redraw,
// and the pictures that draw nothing.
#include <cmath>
#include <string>

#include "gui/PictureFX.h"
#include "sprite_source_fixture.h"
#include "widget_fixture.h"

namespace qor::guitest {
namespace {

using gui::CPictureFX;

class PictureFX : public GameWidgetTest {
protected:
    std::unique_ptr<CPictureFX> MakePicture(const std::string& fx)
    {
        auto picture = Make<CPictureFX>(("{ .type picturefx .x 100 .y 20 .width 100 .height 60 " + fx + " }").c_str());
        if (picture) picture->SetSprite(gfxGuiSpriteDesc(mSprites.mTexture, 50, 30));
        return picture;
    }
    // The sprites the last redraw of one render tick at `time` drew. The
    // picture redraws every tick, with the time of the tick before; a tick
    // whose own render step found a change redraws it twice.
    std::vector<TDraw> Tick(CPictureFX& picture, int time)
    {
        mRecorder.mDraws.clear();
        picture.OnRender(time);
        std::vector<TDraw> last;
        for (const TDraw& d : mRecorder.mDraws) {
            if (d.mKind == TDraw::eClear) last.clear();
            if (d.mKind == TDraw::eSprite) last.push_back(d);
        }
        return last;
    }

    CFixedSprites mSprites;
};

TEST_F(PictureFX, PlainPictureFillsTheControlWithTheColourOfTheRedrawBefore)
{
    auto picture = MakePicture(".color_r 51 .fx { .e { .type 'unknown' } }");
    ASSERT_TRUE(picture);
    std::vector<TDraw> drawn = Tick(*picture, 10);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_FLOAT_EQ(drawn[0].mX, 50);
    EXPECT_FLOAT_EQ(drawn[0].mY, 30);
    EXPECT_FLOAT_EQ(drawn[0].mW, 100);
    EXPECT_FLOAT_EQ(drawn[0].mH, 60);
    EXPECT_EQ(drawn[0].mColour.r, 0.2f); // the first tick redrew twice: past the start grey
    EXPECT_EQ(picture->GetAngle(), 0.0f);

    // Without a texture nothing is drawn and the effects stand still.
    auto empty = Make<CPictureFX>("{ .type picturefx .width 100 .height 60 .fx { .o { .type oscillate .x_disp 10 "
                                  ".y_disp 0 .x_step 2 .y_step 0 .self_step 1 } } }");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(Tick(*empty, 10).empty());
    EXPECT_EQ(empty->GetAngle(), 0.0f);
}

TEST_F(PictureFX, OscillationSwingsAndSpins)
{
    auto picture = MakePicture(".fx { .o { .type OSCILLATE .x_disp 10 .y_disp 0 .x_step 2 .y_step 0 "
                               ".self_step 0.01 } }");
    ASSERT_TRUE(picture);
    // The first tick redraws twice (the layout's values are new).
    const float expected[] = {54, 56, 58, 40, 58, 40, 58};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const std::vector<TDraw> drawn = Tick(*picture, static_cast<int>(10 * i));
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_FLOAT_EQ(drawn[0].mX, expected[i]);
        EXPECT_FLOAT_EQ(drawn[0].mY, 30);
    }
    EXPECT_NEAR(picture->GetAngle(), 0.02f * (std::size(expected) + 1), 1e-5f);
}

TEST_F(PictureFX, RotationTurnsTheCentreAboutItsPoint)
{
    // The centre (50, 30) turns about (50, 0) by 90 degrees a second.
    auto picture = MakePicture(".fx { .r { .type rotation .centerX 50 .centerY 0 .step 0.09 } }");
    ASSERT_TRUE(picture);
    Tick(*picture, 0);
    Tick(*picture, 1000);
    const TDraw before = Tick(*picture, 2000).at(0);
    const TDraw after = Tick(*picture, 3000).at(0);
    // 90 degrees on from wherever the first second left it.
    const float ax = before.mX - 50, ay = before.mY;
    const float bx = after.mX - 50, by = after.mY;
    EXPECT_NEAR(ax * bx + ay * by, 0.0f, 1e-2f);
    EXPECT_NEAR(ax * by - ay * bx, 900.0f, 1e-1f);
}

TEST_F(PictureFX, BrightnessPulsesBetweenItsBounds)
{
    auto picture = MakePicture(".color_r 0.1 .fx { .b { .type Brightness } }");
    ASSERT_TRUE(picture);
    float top = 0.0f;
    float lowAfterTop = 2.0f;
    for (int i = 0; i < 1400; ++i) {
        const std::vector<TDraw> drawn = Tick(*picture, i);
        ASSERT_EQ(drawn.size(), 1u);
        const float b = drawn[0].mColour.r;
        EXPECT_EQ(b, drawn[0].mColour.g);
        if (i == 0) EXPECT_FLOAT_EQ(b, 0.6f);
        if (top >= 0.999f) lowAfterTop = std::min(lowAfterTop, b);
        top = std::max(top, b);
    }
    EXPECT_NEAR(top, 1.0f, 2e-3f);
    EXPECT_NEAR(lowAfterTop, 0.8f, 2e-3f);
}

TEST_F(PictureFX, BlinkDistortionAndWindowFrames)
{
    // Blink: 40 ms ticks; a phase ends once more than 99 ms were spent in it
    // (tick i redraws with the time of tick i - 1).
    auto blink = MakePicture(".fx { .b { .type blink } }");
    ASSERT_TRUE(blink);
    const float alphas[] = {1, 1, 1, 1, 1, 0, 0, 0, 1};
    for (std::size_t i = 0; i < std::size(alphas); ++i) {
        SCOPED_TRACE(i);
        const std::vector<TDraw> drawn = Tick(*blink, static_cast<int>(40 * i));
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].mColour.a, alphas[i]);
    }

    // Distortion: plain until more than "range" ms, then a burst of
    // "time_on" ms with ghosts above and below, then left and right.
    auto distort = MakePicture(".fx { .d { .type distortion .range 200 .time_on 300 } }");
    ASSERT_TRUE(distort);
    std::vector<std::size_t> counts;
    std::vector<std::vector<TDraw>> frames;
    for (int i = 0; i < 9; ++i) {
        frames.push_back(Tick(*distort, 100 * i));
        counts.push_back(frames.back().size());
    }
    ASSERT_EQ(counts, (std::vector<std::size_t>{1, 1, 1, 1, 1, 3, 3, 3, 1}));
    EXPECT_FLOAT_EQ(frames[5][0].mY, 15);
    EXPECT_FLOAT_EQ(frames[5][1].mY, 45);
    EXPECT_FLOAT_EQ(frames[6][0].mX, 35);
    EXPECT_FLOAT_EQ(frames[6][1].mX, 65);
    EXPECT_FLOAT_EQ(frames[5][0].mColour.a, 0.5f);
    EXPECT_FLOAT_EQ(frames[5][2].mColour.a, 0.8f);

    // Moving window: 0.1 texels a ms from 0 to 20, then back to the start.
    auto window = MakePicture(
        ".fx { .w { .type moving_window .start_x 0 .end_x 20 .width 8 .height 30 .speed 0.1 .alpha 0.5 } }");
    ASSERT_TRUE(window);
    const float xs[] = {0, 0, 10, 0, 10};
    for (std::size_t i = 0; i < std::size(xs); ++i) {
        SCOPED_TRACE(i);
        const std::vector<TDraw> drawn = Tick(*window, static_cast<int>(100 * i));
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_FLOAT_EQ(drawn[0].mX, xs[i]);
        EXPECT_FLOAT_EQ(drawn[0].mW, 8);
        EXPECT_FLOAT_EQ(drawn[0].mColour.a, 0.5f);
    }
}

TEST_F(PictureFX, DisplacementSlidesTheControl)
{
    const auto shownX = [](const CPictureFX& p) { return p.GetVisiblePropertyTReal(gui::CControl::ePropX); };
    // axis 1: the control stays where the layout put it.
    auto still = MakePicture(".fx { .d { .type displacement .start_x 300 .end_x 0 .speed -100 .axis 7 } }");
    ASSERT_TRUE(still);
    for (int i = 1; i < 5; ++i) Tick(*still, 100 * i);
    EXPECT_EQ(shownX(*still), 100.0f);

    // Left at 100 px/s in steps of at most 34 ms, placed by the screen width
    // until the end is passed; then from start_x without that offset.
    auto moving = MakePicture(".fx { .d { .type displacement .start_x 300 .end_x 0 .speed -100 .axis 0 } }");
    ASSERT_TRUE(moving);
    Tick(*moving, 100); // home, then no step: the last draw was at time 0
    Tick(*moving, 200); // a step of 0 ms: start_x less the screen offset
    EXPECT_EQ(shownX(*moving), 300.0f - (480 - 100));
    // 100 ms, capped at 34: x = 300 - 3.4 - (480 - 100), below end_x, so
    // the same tick's second redraw puts it back at the start.
    Tick(*moving, 300);
    EXPECT_EQ(shownX(*moving), 300.0f);
    Tick(*moving, 400); // from there without the screen offset
    EXPECT_NEAR(shownX(*moving), 296.6f, 1e-3f);
    Tick(*moving, 500);
    EXPECT_NEAR(shownX(*moving), 293.2f, 1e-3f);
}

} // namespace
} // namespace qor::guitest
