// The packaged HUD on a screen wider than 3:2: a 1920 x 1080 display lays
// the reference out 1137 units wide. Each kind of message, shown through
// the face play shows it by, lands where it lands on the reference layout
// moved by its anchor: half the 177 extra units for those of the middle
// (the centred messages, the shot score and its slides, the places the
// points and multipliers gained start from and where the points end under
// the top bar), nothing for the score and multiplier down the left edge,
// where the gains fly to, and the action words beside them. The centred
// messages centred on the layout's middle at either width.
#include <functional>
#include <string>

#include "game/BrevinarRenderHUD.h"
#include "game/PlayHUDAdapter.h"
#include "hud_fixture.h"

namespace {

using qor::CBrevinarRenderHUD;
using qor::CPlayHUDAdapter;
using qor::IPlayHUD;

class HUDWide : public playtest::CHUDTest {
protected:
    // Play's and the frame's faces over one new HUD on a layout `layoutWidth`
    // units wide (the display's reference width is 960 at any size).
    struct TFaces {
        CPlayHUDAdapter& play;
        CBrevinarRenderHUD& frame;
        HUD& hud;
    };
    TFaces MakeFaces(float layoutWidth)
    {
        mFrame.reset();
        mPlay.reset();
        qor::THUDServices services = Services(960.0f);
        services.mLayoutWidth = layoutWidth;
        mPlay = std::make_unique<CPlayHUDAdapter>(new HUD(mInput.get(), services, &mResManager));
        mFrame = std::make_unique<CBrevinarRenderHUD>(*mPlay->GetHUD());
        return {*mPlay, *mFrame, *mPlay->GetHUD()};
    }
    void TearDown() override
    {
        mFrame.reset();
        mPlay.reset();
        CHUDTest::TearDown();
    }
    static V2 At(const qor::gfxGuiSprite& sprite)
    {
        return sprite.IsOk() ? V2(sprite.Get()->GetPosition().x, sprite.Get()->GetPosition().y) : V2(-1e6f, -1e6f);
    }
    static V2 Label(const HUD& hud, int label) { return At(hud.mSprites[HUD::kLabelEntry + label].first); }
    static V2 Digit(const HUD& hud, int display)
    {
        return hud.mNumberSprites[display].empty() ? V2(-1e6f, -1e6f) : At(hud.mNumberSprites[display][0].first);
    }
    static void Frames(HUD& hud, int n)
    {
        for (int i = 0; i < n; ++i) hud.Render(1.0f / 60.0f);
    }
    std::unique_ptr<CPlayHUDAdapter> mPlay;
    std::unique_ptr<CBrevinarRenderHUD> mFrame;
};

TEST_F(HUDWide, EachMessageKeepsToItsAnchorOnAWiderScreen)
{
    if (IsSkipped() || HasFatalFailure()) return;
    const V2 box(460, 100), large(1000, 192), small(60, 25);
    using TShow = std::function<void(TFaces&)>;
    using TDrawn = std::function<V2(TFaces&)>;
    const TDrawn centred = [](TFaces& f) { return Label(f.hud, HUD::HUD_LABEL_CENTERED); };
    const auto digit = [](int display) { return [display](TFaces& f) { return Digit(f.hud, display); }; };
    const auto point = [](const char* key) { return [key](TFaces& f) { return f.play.GetPoint(key); }; };
    const TShow nothing = [](TFaces&) {};
    const TShow points = [&](TFaces& f) {
        f.frame.ShowMessage(HUD::HUD_LABEL_SCORE_GAINED, "120", "scoreGainedPos", small, 12, 0.2f, "scoreFinalPos",
                            "scoreGainedSpeed");
    };
    const TShow multiplierGained = [&](TFaces& f) {
        f.frame.ShowMessage(HUD::HUD_LABEL_MULT_GAINED, "x3", "multGainedPos", small, 12, 2.0f, "multGainedFinalPos",
                            "multGainedSpeed");
    };
    const TShow shotScore = [](TFaces& f) {
        f.frame.ShowMessage(HUD::HUD_LABEL_SHOT_SCORE, "150", "showboatBonusPos", V2(55, 25), 0, 0.0f, nullptr,
                            nullptr);
    };
    const auto centredAt = [](const char* text, IPlayHUD::EPlace place, V2 size) {
        return [=](TFaces& f) { f.play.ShowMessage(HUD::HUD_LABEL_CENTERED, text, place, size, 7); };
    };
    const struct {
        const char* what;
        TShow show;
        int frames; // played after showing it
        TDrawn drawn;
        bool middle; // else the left edge
    } kinds[] = {
        {"the wave's title", centredAt("WAVE 1", IPlayHUD::WaveTitle, box), 0, centred, true},
        {"GOAL!!", centredAt("GOAL!!", IPlayHUD::Result, box), 0, centred, true},
        // The large layout doubles the time-out places, not their move.
        {"TIME EXPIRED", centredAt("TIME EXPIRED", IPlayHUD::TimeExpired, large), 0, centred, true},
        {"OUT OF BOUNDS", centredAt("OUT OF BOUNDS", IPlayHUD::OutOfBounds, large), 0, centred, true},
        {"GAME OVER",
         [](TFaces& f) {
             f.frame.ShowMessage(HUD::HUD_LABEL_CENTERED, "GAME OVER", "gameOverPos", V2(460, 100), 7, 0.0f, nullptr,
                                 nullptr);
         },
         0, centred, true},
        {"the shot score", shotScore, 0, digit(4), true},
        {"the shot score at the end of its slide after a goal",
         [&](TFaces& f) {
             shotScore(f);
             f.play.SetShowboatPanel(true, true);
         },
         60, digit(4), true},
        {"the points gained where they start", points, 0, digit(0), true},
        {"the points gained at the end of their flight, under the top bar", points, 90, digit(0), true},
        {"the multiplier gained where it starts", multiplierGained, 0,
         [](TFaces& f) { return f.hud.mMultGainedMove.mCurrent; }, true},
        // Its flight (drawn once the points gained are) ends on the
        // multiplier as its fade ends, and it stays there.
        {"the multiplier gained at the end of its flight",
         [&](TFaces& f) {
             points(f);
             multiplierGained(f);
         },
         240, digit(2), false},
        {"the multiplier gained's target, the multiplier", multiplierGained, 0,
         [](TFaces& f) { return f.hud.mMultGainedMove.mTarget; }, false},
        {"a score patch's word", nothing, 0, point("patchMessagePos"), true},
        {"a score patch's points", nothing, 0, point("patchBonusPos"), true},
        {"a score patch's points' target, the score", nothing, 0, point("scoreFinalPos"), false},
        {"the score", [&](TFaces& f) { f.play.ShowMessage(HUD::HUD_LABEL_SCORE, "120", IPlayHUD::Score, small, 12); },
         0, digit(1), false},
        {"the multiplier",
         [](TFaces& f) {
             f.frame.ShowMessage(HUD::HUD_LABEL_MULTIPLIER, "x2", "multiplierFinalPos", V2(80, 50), 12, 0.0f, nullptr,
                                 nullptr);
         },
         0, digit(3), false},
        {"an action word",
         [](TFaces& f) {
             f.frame.ShowMessage(HUD::HUD_LABEL_ACTION, "DEKE!", "actionLabelSize", V2(240, 50), 0, 2.0f, nullptr,
                                 nullptr);
         },
         0, [](TFaces& f) { return Label(f.hud, HUD::HUD_LABEL_ACTION); }, false},
    };
    const float extra = 1137.0f - 960.0f;
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        const auto on = [&](float layoutWidth) {
            TFaces faces = MakeFaces(layoutWidth);
            k.show(faces);
            Frames(faces.hud, k.frames);
            return k.drawn(faces);
        };
        const V2 at = on(960.0f);
        ASSERT_GT(at.x, -1e5f) << "drawn on the reference layout";
        EXPECT_EQ(on(0.0f), at) << "a layout of unknown width is the reference's";
        const V2 there = on(1137.0f);
        // A slide or a flight takes whole frames: within one frame's step.
        EXPECT_NEAR(there.x, at.x + (k.middle ? extra * 0.5f : 0.0f), 3.0f);
        EXPECT_NEAR(there.y, at.y, 3.0f);
    }
}

// The centred messages are centred on the layout's middle at any width and
// their words' tops level: each word is drawn in the middle of the box the
// game asks for, at twice the size it shows, so its middle is a quarter of
// the box's width from where it is drawn. The boxes are those play and the
// frame ask for: 460 x 100 for the wave's title, a result and GAME OVER,
// and the time-outs' own boxes doubled on the large layout, with their
// places.
TEST_F(HUDWide, TheCentredMessagesAreCentredOnTheLayoutsMiddle)
{
    if (IsSkipped() || HasFatalFailure()) return;
    const V2 box(460, 100);
    const auto doubled = [](TFaces& f, IPlayHUD::EPlace place) {
        const V2 b = f.play.GetBox(place);
        return V2(b.x * 2.0f, b.y * 2.0f);
    };
    const struct {
        const char* what;
        std::function<V2(TFaces&)> show; // the box it asked for
    } kinds[] = {
        {"the wave's title",
         [&](TFaces& f) {
             f.play.ShowMessage(HUD::HUD_LABEL_CENTERED, "WAVE 1", IPlayHUD::WaveTitle, box, 7);
             return box;
         }},
        {"GOAL!!",
         [&](TFaces& f) {
             f.play.ShowMessage(HUD::HUD_LABEL_CENTERED, "GOAL!!", IPlayHUD::Result, box, 7);
             return box;
         }},
        {"TIME EXPIRED",
         [&](TFaces& f) {
             const V2 b = doubled(f, IPlayHUD::TimeExpired);
             f.play.ShowMessage(HUD::HUD_LABEL_CENTERED, "TIME EXPIRED", IPlayHUD::TimeExpired, b, 7);
             return b;
         }},
        {"OUT OF BOUNDS",
         [&](TFaces& f) {
             const V2 b = doubled(f, IPlayHUD::OutOfBounds);
             f.play.ShowMessage(HUD::HUD_LABEL_CENTERED, "OUT OF BOUNDS", IPlayHUD::OutOfBounds, b, 7);
             return b;
         }},
        {"GAME OVER",
         [&](TFaces& f) {
             f.frame.ShowMessage(HUD::HUD_LABEL_CENTERED, "GAME OVER", "gameOverPos", box, 7, 0.0f, nullptr, nullptr);
             return box;
         }},
    };
    for (const float width : {960.0f, 1137.0f})
        for (const auto& k : kinds) {
            SCOPED_TRACE(std::string(k.what) + " on a layout " + std::to_string(int(width)) + " wide");
            TFaces faces = MakeFaces(width);
            ASSERT_TRUE(faces.hud.mHighRes) << "every layout is the large one";
            const V2 asked = k.show(faces);
            const V2 at = Label(faces.hud, HUD::HUD_LABEL_CENTERED);
            ASSERT_GT(at.x, -1e5f) << "drawn";
            EXPECT_FLOAT_EQ(at.x + asked.x * 0.25f, width * 0.5f) << "its middle";
            EXPECT_FLOAT_EQ(at.y, 240.0f) << "its top, level with the others'";
        }
}
} // namespace
