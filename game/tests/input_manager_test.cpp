// The input manager: "input.config" into its records, and scripted touch,
// key and tilt streams into (key, event, value) events at the listeners.
#include <SDL_gamecontroller.h>
#include <SDL_keycode.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "GIDs/GameGID.h"
#include "NullGuiDebugObj.h"
#include "dtl/refcount.h"
#include "gal/base/TextureBase.h"
#include "game/InputManager.h"
#include "network_text.h"
#include "play_fixture.h"
#include "sal/app/sdl/SdlInput.h"

namespace input_manager_test {

namespace {

using playtest::HStr;
using qor::CInputManager;
using qor::vyn::input::TAccelerometerEvent;
using qor::vyn::input::TKeyboardEvent;
using qor::vyn::input::TMouseEvent;

// An atlas texture of a size, without a device.
class CFakeTexture : public qor::gal::CTextureBase {
public:
    // The base class gets a name but no data, and neither Init function makes anything, so the
    // size is written straight into the base's fields. It is all the atlas arithmetic in these
    // tests relies on.
    CFakeTexture(unsigned w, unsigned h) : CTextureBase(HStr("atlas"), nullptr, 0)
    {
        mWidth = w;
        mHeight = h;
    }
    // The three initialisers are overridden to make the class concrete. They report failure, so a
    // test that came to depend on real texture creation would notice.
    bool Init2D(unsigned, unsigned, unsigned, const HStr&, qor::gal::EFilterType, qor::gal::EFilterType,
                qor::gal::EWrapType, qor::gal::EWrapType, const qor::dtl::TBaseStrideIterator*) override
    {
        return false;
    }
    bool InitCUBE(unsigned, unsigned, const HStr&, qor::gal::EFilterType, qor::gal::EFilterType,
                  const qor::dtl::TBaseStrideIterator*) override
    {
        return false;
    }
    bool Init(const qor::res::CResLock&) override { return false; }
};

using CListener = playtest::CKeyLog;

// Shared by most tests below, which rely on its exact geometry. Showboat covers x 0 to 100 and y
// 200 to 300, sprint x 50 to 150 and y 250 to 310, so a touch at (60, 260) lies in both. Key code
// 16 is listed twice, for shoot and for menu. Several entries leave out one key of a pair, or give
// an odd value, to pin down the fallback. Moving a rectangle means going through the touch scripts
// again.
const char kConfig[] = R"({
    .hudatlas @"hud/atlas.tex"
    .hud_static [
        { .index_x 1 .index_y 2 .init_x 4 .init_y 8 .width 16 .height 10 .subrect_x 99 .subrect_y 99 .subrect_width 1 .subrect_height 1 }
        { .subrect_x 10 .subrect_y 20 .subrect_width 30 .subrect_height 40 }
        { .subrect_x 0 .subrect_y 0 .subrect_width 1 .subrect_height 1 } { .subrect_x 0 .subrect_y 0 .subrect_width 1 .subrect_height 1 }
        { .subrect_x 0 .subrect_y 0 .subrect_width 1 .subrect_height 1 } { .subrect_x 0 .subrect_y 0 .subrect_width 1 .subrect_height 1 }
        { .subrect_x 0 .subrect_y 0 .subrect_width 1 .subrect_height 1 } { .subrect_x 0 .subrect_y 0 .subrect_width 1 .subrect_height 1 }
        { .subrect_x 0 .subrect_y 0 .subrect_width 1 .subrect_height 1 } { .subrect_x 0 .subrect_y 0 .subrect_width 1 .subrect_height 1 }
        { .subrect_x 0 .subrect_y 0 .subrect_width 1 .subrect_height 1 } { .subrect_x 0 .subrect_y 0 .subrect_width 1 .subrect_height 1 }
        { .subrect_x 200 .subrect_y 0 .subrect_width 40 .subrect_height 40 }
        { .subrect_x 64 .subrect_y 128 .subrect_width 32 .subrect_height 16 }
        { .subrect_x 1 .subrect_y 1 .subrect_width 1 .subrect_height 1 }
    ]
    .pausebutton { .x 440 .y 0 .width 40 .height 40 }
    .screenbuttons [
        { .x 0 .y 200 .width 100 .height 100 .vkey showboat .activewhendisabled 1
          .index_x 0 .index_y 1 .index_swap_x 1 .index_swap_y 1 .init_x 0 .init_y 64 .real_width 64 .real_height 64
          .sprite_x 0 .sprite_y 0 .sprite_width 80 .sprite_height 80 .icon_width 60 .icon_height 50 }
        { .x 50 .y 250 .width 100 .height 60 .vkey sprint .visual_x 7 .visual_y 9
          .index_x 2 .index_y 1 .init_x 0 .init_y 64 .real_width 64 .real_height 64
          .sprite_x 0 .sprite_y 0 .sprite_width 80 .sprite_height 70 .icon_width 10 }
        { .x 380 .y 250 .width 100 .height 60 .vkey brake .visual_x 3 .activewhendisabled 2
          .index_x 3 .index_y 1 .init_x 0 .init_y 64 .real_width 64 .real_height 64 }
        { .x 380 .y 190 .width 50 .height 50 .vkey ldeke .index_x 3 .init_x 0 .init_y 0 .real_width 8 .real_height 8
          .sprite_x 0 .sprite_y 0 .sprite_width 20 .sprite_height 20 }
        { .x 430 .y 190 .width 50 .height 50 .vkey rdeke }
        { .x 430 .y 140 .width 50 .height 50 .vkey shoot }
        { .x 0 .y 0 .width 10 .height 10 .vkey ignored }
    ]
    .screenbuttons_noimage [ { .x 200 .y 100 .width 80 .height 80 .vkey lspin } ]
    .keybuttons [ { .keycode 14 .vkey left } { .keycode 15 .vkey right } { .keycode 16 .vkey shoot }
                  { .keycode 16 .vkey menu } { .keycode 20 .vkey showboat } ]
    .accelerometerbuttons [ { .axis 1 .vkey left .factor 2.0 }
                            { .axis 1 .vkey right .factor 2.0 .positive true }
                            { .axis 0 .vkey up .factor 2.0 .positive true .square true } ]
})";

// Gives each test an atlas description over a 256 x 256 texture. The tests build their own
// managers from it, so no button, filter or listener state passes from one test to the next.
class InputManager : public playtest::CPlayTest {
protected:
    // The base class is set up first. The assertion stops here if the texture could not be made,
    // before it is wrapped for mAtlas.
    void SetUp() override
    {
        playtest::CPlayTest::SetUp();
        mTexture = qor::dtl::NewRefCounted<CFakeTexture>(256u, 256u);
        ASSERT_NE(mTexture, nullptr);
        mAtlas = qor::gfxGuiSpriteDesc(qor::galTexture(static_cast<qor::gal::CTextureBase*>(mTexture)));
    }
    // The atlas description is emptied before the base class tears down, so the fixture's hold on
    // the texture ends while the base's set-up is still in place.
    void TearDown() override
    {
        mAtlas = qor::gfxGuiSpriteDesc();
        playtest::CPlayTest::TearDown();
    }
    // The scripts use action 1 for a touch that begins, 2 for one that ends and 3 for a move. The
    // id ties an end to its beginning; the position of an end plays no part.
    static TMouseEvent Touch(std::uint32_t action, int x, int y, std::uintptr_t id)
    {
        TMouseEvent e;
        e.mAction = action;
        e.mX = x;
        e.mY = y;
        e.mTouchId = id;
        return e;
    }
    // Takes plain numbers and casts them, so that a script can use any code, also one no button
    // has. Event 1 is a key going down, 2 a key going up and 3 a character.
    static TKeyboardEvent Key(std::uint32_t action, std::uint32_t code)
    {
        TKeyboardEvent e;
        e.mEvent = static_cast<qor::vyn::input::EKeyboardEventType>(action);
        e.mKey = static_cast<qor::vyn::input::EKeyCode>(code);
        return e;
    }
    static TAccelerometerEvent Tilt(float x, float y, float z)
    {
        TAccelerometerEvent e;
        e.mX = x;
        e.mY = y;
        e.mZ = z;
        return e;
    }
    // Checks two separate things: the image's rectangle in the atlas, in texels, and the size it
    // is drawn at. The texture coordinates are fractions of the atlas, so they are multiplied by
    // 256, the size given in SetUp; another atlas size needs another factor here.
    static void ExpectRect(const qor::gfxGuiSpriteDesc& s, float x, float y, float w, float h, float drawnW,
                           float drawnH, const char* what)
    {
        EXPECT_FALSE(s.mTexture.IsEmpty()) << what;
        EXPECT_FLOAT_EQ(s.mU0 * 256, x) << what;
        EXPECT_FLOAT_EQ(s.mV0 * 256, y) << what;
        EXPECT_FLOAT_EQ((s.mU1 - s.mU0) * 256, w) << what;
        EXPECT_FLOAT_EQ((s.mV1 - s.mV0) * 256, h) << what;
        EXPECT_FLOAT_EQ(s.mWidth, drawnW) << what;
        EXPECT_FLOAT_EQ(s.mHeight, drawnH) << what;
    }
    CFakeTexture* mTexture = nullptr;
    qor::gfxGuiSpriteDesc mAtlas;
};

TEST_F(InputManager, ConfigurationFillsTheRecords)
{
    // The capture has to exist before the manager, because the configuration is read, and its
    // faults reported, in the constructor.
    playtest::CLogCapture log;
    CInputManager m(Doc(kConfig), mAtlas);
    // The text after << is evaluated just when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.mLines.empty()) << log.mLines.front();
    // HUD sprites: the grid form wins over a rectangle; element 12 stays
    // empty, its sprite is the pause button's; entry 13 is the extra sprite.
    ASSERT_EQ(m.mHUDSprites.size(), 13u);
    // The cell is the start plus index times size: 4 + 1 * 16 = 20 across and 8 + 2 * 10 = 28
    // down. The entry's rectangle at 99, 99 must leave no trace.
    ExpectRect(m.mHUDSprites[0], 4 + 16, 8 + 20, 16, 10, 16, 10, "grid cell");
    ExpectRect(m.mHUDSprites[1], 10, 20, 30, 40, 30, 40, "rectangle");
    EXPECT_TRUE(m.mHUDSprites[12].mTexture.IsEmpty());
    ExpectRect(m.mHUDExtraSprite, 64, 128, 32, 16, 32, 16, "extra");
    // The file gives the pause button a place and a size but no virtual key: the manager itself
    // assigns menu. Its image comes from entry 12 of "hud_static", the one at 200, 0.
    const qor::TScreenVButton& pause = m.GetScreenButton(CInputManager::HUD_PAUSE_BUTTON);
    EXPECT_EQ(pause.mKey, qor::gid_menu);
    EXPECT_EQ(pause.mX, 440u);
    EXPECT_EQ(pause.mWidth, 40u);
    ExpectRect(pause.mSprite, 200, 0, 40, 40, 40, 40, "pause");
    EXPECT_TRUE(pause.mSwapSprite == pause.mSprite);

    // Screen buttons.
    const qor::TScreenVButton& b1 = m.GetScreenButton(CInputManager::HUD_SCREEN_BUTTON_1);
    EXPECT_EQ(b1.mKey, qor::gid_showboat);
    EXPECT_TRUE(b1.mActiveWhenDisabled);
    // Without visual_x and visual_y the drawn position falls back to the touch rectangle's corner,
    // 0, 200.
    EXPECT_EQ(b1.mVisualX, 0u);
    EXPECT_EQ(b1.mVisualY, 200u);
    // The cell is 0 + 0 * 64 = 0 across and 64 + 1 * 64 = 128 down. The drawn size would be 80 x
    // 80 from the sprite keys, but icon_width and icon_height are both there and win.
    ExpectRect(b1.mSprite, 0, 128, 64, 64, 60, 50, "icon size replaces the sprite size");
    ExpectRect(b1.mSwapSprite, 64, 128, 64, 64, 60, 50, "swap cell");
    const qor::TScreenVButton& b2 = m.GetScreenButton(CInputManager::HUD_SCREEN_BUTTON_2);
    // With both visual keys present the image is drawn away from the touch rectangle, which stays
    // at 50, 250.
    EXPECT_EQ(b2.mVisualX, 7u);
    EXPECT_EQ(b2.mVisualY, 9u);
    // Cell 2 starts at 2 * 64 = 128. With no icon_height the pair is incomplete, so the drawn size
    // stays the sprite's 80 x 70.
    ExpectRect(b2.mSprite, 128, 128, 64, 64, 80, 70, "icon width alone is ignored");
    EXPECT_TRUE(b2.mSwapSprite == b2.mSprite) << "no swap cell: the normal image";
    const qor::TScreenVButton& b3 = m.GetScreenButton(CInputManager::HUD_SCREEN_BUTTON_3);
    // The visual position is taken as a pair too: the lone visual_x of 3 is dropped and x, 380, is
    // used.
    EXPECT_EQ(b3.mVisualX, 380u) << "visual_x without visual_y";
    EXPECT_FALSE(b3.mActiveWhenDisabled) << "2 is not 1";
    EXPECT_TRUE(b3.mSprite.mTexture.IsEmpty()) << "grid cell without the sprite keys: no images";
    const qor::TScreenVButton& b4 = m.GetScreenButton(CInputManager::HUD_SCREEN_BUTTON_4);
    EXPECT_TRUE(b4.mSprite.mTexture.IsEmpty()) << "index_x without index_y: no cell";
    EXPECT_FLOAT_EQ(b4.mSprite.mWidth, 20.0f) << "but the drawn size is set";
    EXPECT_EQ(m.GetScreenButton(CInputManager::HUD_SCREEN_BUTTON_6).mKey, qor::gid_shoot);
    // One past the last control and one below the first: both must give a button with an empty key
    // and not an element outside the array.
    EXPECT_TRUE(m.GetScreenButton(static_cast<CInputManager::EHUDControls>(7)).mKey.IsEmpty()) << "index checked";
    EXPECT_TRUE(m.GetScreenButton(static_cast<CInputManager::EHUDControls>(-1)).mKey.IsEmpty());
    EXPECT_EQ(m.mNoImageButtons[0].mKey, qor::gid_lspin);
    // The file has one image-less button, so the second slot keeps its empty key. An empty key is
    // how an unused slot is told from a used one.
    EXPECT_TRUE(m.mNoImageButtons[1].mKey.IsEmpty());

    ASSERT_EQ(m.mKeyButtons.size(), 5u);
    // The second button on code 16 is kept as an entry of its own, in the file's order; the key
    // test below relies on that order for its events.
    EXPECT_EQ(m.mKeyButtons[3].mKeyCode, 16u);
    ASSERT_EQ(m.mAccelerometerButtons.size(), 3u);
    EXPECT_FALSE(m.mAccelerometerButtons[0].mPositive) << "no \"positive\": a negative button";
    EXPECT_TRUE(m.mAccelerometerButtons[1].mPositive);
    EXPECT_TRUE(m.mAccelerometerButtons[2].mSquare);
    EXPECT_FLOAT_EQ(m.mAccelerometerButtons[2].mFactor, 2.0f);
    // One table entry per key, whatever number of buttons produce it; the
    // seventh screen button is not read.
    EXPECT_EQ(m.mVirtualButtons.size(), 11u);
    EXPECT_FALSE(m.IsButtonEnabled(HStr("ignored")));
    for (const char* key :
         {"menu", "showboat", "sprint", "brake", "ldeke", "rdeke", "shoot", "lspin", "left", "right", "up"})
        EXPECT_TRUE(m.IsReallyEnabled(HStr(key))) << key;
}

TEST_F(InputManager, WithoutAtlasTheHudSpritesAndPauseButtonStayEmpty)
{
    // An empty description stands for a missing atlas. What needs an image is left out, while the
    // screen buttons keep their keys and rectangles and can still be touched.
    CInputManager m(Doc(kConfig), qor::gfxGuiSpriteDesc());
    EXPECT_TRUE(m.mHUDSprites.empty());
    EXPECT_TRUE(m.GetScreenButton(CInputManager::HUD_PAUSE_BUTTON).mKey.IsEmpty());
    EXPECT_EQ(m.GetScreenButton(CInputManager::HUD_SCREEN_BUTTON_2).mKey, qor::gid_sprint);
    EXPECT_TRUE(m.GetScreenButton(CInputManager::HUD_SCREEN_BUTTON_1).mSprite.mTexture.IsEmpty());
    // A touch where the pause button would be does nothing.
    std::string log;
    CListener l(&log);
    ASSERT_TRUE(m.RegisterListener(&l));
    (void)m.OnMouseEvent(Touch(1, 450, 10, 1));
    EXPECT_EQ(log, "");
}

TEST_F(InputManager, DamagedConfigurationsAreReportedNeverReadPast)
{
    // The %d becomes the button's number, so that each button of a list has a virtual key of its
    // own. Six of them make a complete "screenbuttons" list.
    const std::string button = "{ .x 0 .y 0 .width 10 .height 10 .vkey b%d }";
    auto buttons = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            // Room for the text with its number filled in; snprintf would cut a longer one short
            // and so damage the configuration in an unintended way.
            char one[80];
            std::snprintf(one, sizeof one, button.c_str(), i);
            s += one;
        }
        return s;
    };
    // Each row damages one thing, and the three numbers say how many image-less, key and tilt
    // buttons must survive. A bad entry costs itself and not its list: after the tilt button on
    // axis 3 the one on axis 2 is still read, and the key button with code 3 is kept after the one
    // without a code. Of three image-less buttons the first two fit. A factor written 1 in place
    // of 1.0 is refused.
    const struct {
        const char* name;
        std::string text;
        const char* reported;
        std::uint32_t noImage, keys, tilt;
    } cases[] = {
        {"three image-less buttons",
         "{ .screenbuttons [" + buttons(6) + "] .screenbuttons_noimage [" + buttons(3) + "] }", "screenbuttons_noimage",
         2, 0, 0},
        {"too few screen buttons", "{ .screenbuttons [" + buttons(2) + "] }", "\"screenbuttons\" has 2", 0, 0, 0},
        {"axis 3",
         "{ .screenbuttons [" + buttons(6) +
             "] .accelerometerbuttons [ { .axis 3 .vkey up .factor 1.0 } "
             "{ .axis 2 .vkey up .factor 1.0 } ] }",
         "axis 3", 0, 0, 1},
        {"factor as an integer",
         "{ .screenbuttons [" + buttons(6) + "] .accelerometerbuttons [ { .axis 0 .vkey up .factor 1 } ] }", "factor",
         0, 0, 0},
        {"key button without a key code",
         "{ .screenbuttons [" + buttons(6) + "] .keybuttons [ { .vkey up } { .keycode 3 .vkey up } ] }", "keybuttons",
         0, 1, 0},
        {"short hud_static",
         "{ .hud_static [ { .subrect_x 0 .subrect_y 0 .subrect_width 1 .subrect_height 1 } ] "
         ".pausebutton { .x 0 .y 0 .width 1 .height 1 } .screenbuttons [" +
             buttons(6) + "] }",
         "hud_static", 0, 0, 0},
        {"a hud_static entry without its keys",
         "{ .hud_static [ {} {} {} {} {} {} {} {} {} {} {} {} {} ] "
         ".screenbuttons [" +
             buttons(6) + "] }",
         "subrect_x", 0, 0, 0},
        {"screen button without a vkey", "{ .screenbuttons [ { .x 0 .y 0 .width 1 .height 1 } " + buttons(5) + "] }",
         "vkey", 0, 0, 0},
        {"lists of the wrong kind", "{ .screenbuttons 7 .keybuttons \"x\" }", "not a list", 0, 0, 0},
        {"not a dictionary", "[ 1 2 ]", "input.config", 0, 0, 0},
    };
    for (const auto& c : cases) {
        playtest::CLogCapture log;
        CInputManager m(Doc(c.text), mAtlas);
        // The report must name the file as well as the faulty part, so that whoever edits the
        // configuration can find it.
        EXPECT_TRUE(log.Has({"input.config", c.reported})) << c.name;
        std::uint32_t noImage = 0;
        // The image-less buttons sit in fixed slots, so the filled ones are counted by their keys;
        // the key and tilt lists below can be asked for their size.
        for (const auto& b : m.mNoImageButtons) noImage += !b.mKey.IsEmpty();
        EXPECT_EQ(noImage, c.noImage) << c.name;
        EXPECT_EQ(m.mKeyButtons.size(), c.keys) << c.name;
        EXPECT_EQ(m.mAccelerometerButtons.size(), c.tilt) << c.name;
    }
    // "hud_static" without "pausebutton": reported, no pause button.
    playtest::CLogCapture log;
    std::string hud = "{ .hud_static [";
    // Thirteen entries reach element 12, the pause button's image, so the list is long enough and
    // the missing "pausebutton" is the fault under test.
    for (int i = 0; i < 13; ++i) hud += "{ .subrect_x 0 .subrect_y 0 .subrect_width 1 .subrect_height 1 }";
    CInputManager m(Doc(hud + "] .screenbuttons [" + buttons(6) + "] }"), mAtlas);
    EXPECT_TRUE(log.Has({"input.config", "pausebutton"}));
    EXPECT_TRUE(m.GetScreenButton(CInputManager::HUD_PAUSE_BUTTON).mKey.IsEmpty());
    EXPECT_EQ(m.mHUDSprites.size(), 13u);
    EXPECT_FALSE(m.RegisterListener(nullptr)) << "a null listener is refused";
    EXPECT_TRUE(m.mListeners.empty());
}

// A beginning touch presses each enabled button that contains it and marks it with the touch's id;
// an end releases the buttons held under that id, wherever it happens.
TEST_F(InputManager, TouchesPressEveryEnabledButtonUnderThemAndReleaseByTouchId)
{
    CInputManager m(Doc(kConfig), mAtlas);
    std::string log;
    CListener l(&log);
    ASSERT_TRUE(m.RegisterListener(&l));
    // The rows run in order on one manager, and the touches stay down between them. Rectangles
    // include their left and top edge but not the right and bottom: shoot spans x 430 to 480, so
    // 430 hits and 480 misses, and 479, 39 is the last point inside the pause button. Touch 3 is
    // left holding shoot for the checks after the loop.
    const struct {
        const char* name;
        TMouseEvent event;
        const char* events;
    } script[] = {
        {"overlap of showboat and sprint", Touch(1, 60, 260, 1), "showboat Press 1.0; sprint Press 1.0; "},
        {"a move changes nothing", Touch(3, 400, 150, 1), ""},
        {"a second touch on the right edge misses", Touch(1, 480, 160, 2), ""},
        {"a second touch on the left edge hits", Touch(1, 430, 160, 3), "shoot Press 1.0; "},
        {"an end with another id", Touch(2, 60, 260, 9), ""},
        {"the first touch ends anywhere", Touch(2, 0, 0, 1), "showboat Release 0.0; sprint Release 0.0; "},
        {"the image-less button", Touch(1, 200, 100, 4), "lspin Press 1.0; "},
        {"pause", Touch(1, 479, 39, 5), "menu Press 1.0; "},
        {"negative positions miss", Touch(1, -5, -5, 6), ""},
    };
    for (const auto& s : script) {
        log.clear();
        // The event counts as handled even when it hits no button.
        EXPECT_TRUE(m.OnMouseEvent(s.event));
        EXPECT_EQ(log, s.events) << s.name;
    }
    EXPECT_TRUE(m.GetScreenButton(CInputManager::HUD_SCREEN_BUTTON_6).mPressed);
    EXPECT_FALSE(m.GetScreenButton(CInputManager::HUD_SCREEN_BUTTON_1).mPressed);

    // Disabling does not release: a held button still sends its release,
    // while a new touch on it is ignored.
    m.SetButtonEnabled(qor::gid_shoot, false);
    log.clear();
    (void)m.OnMouseEvent(Touch(1, 440, 150, 7));
    EXPECT_EQ(log, "");
    (void)m.OnMouseEvent(Touch(2, 0, 0, 3));
    EXPECT_EQ(log, "shoot Release 0.0; ");
}

TEST_F(InputManager, ListenersThatRefuseKeepButtonsUnpressed)
{
    CInputManager m(Doc(kConfig), mAtlas);
    std::string log;
    // The second argument is the answer the listener gives: it logs each event but does not accept
    // it.
    CListener no(&log, false);
    ASSERT_TRUE(m.RegisterListener(&no));
    (void)m.OnMouseEvent(Touch(1, 60, 270, 1));
    // A button becomes pressed when some listener accepts its press. Here none does, so the
    // touch's end has nothing to release.
    EXPECT_FALSE(m.GetScreenButton(CInputManager::HUD_SCREEN_BUTTON_2).mPressed);
    log.clear();
    (void)m.OnMouseEvent(Touch(2, 60, 270, 1));
    EXPECT_EQ(log, "") << "an unpressed button sends no release";
    // A listener registered twice hears everything twice; one acceptance is enough.
    CListener yes(&log);
    ASSERT_TRUE(m.RegisterListener(&yes));
    ASSERT_TRUE(m.RegisterListener(&yes));
    (void)m.OnMouseEvent(Touch(1, 60, 270, 2));
    // Each button is offered to the three registrations before the next button's turn. The refusal
    // of the first does not stop the others, and an acceptance does not end the round either.
    EXPECT_EQ(log, "showboat Press 1.0; showboat Press 1.0; showboat Press 1.0; sprint Press 1.0; sprint Press 1.0; "
                   "sprint Press 1.0; ");
    EXPECT_TRUE(m.GetScreenButton(CInputManager::HUD_SCREEN_BUTTON_2).mPressed);
}

TEST_F(InputManager, KeysFireEveryMatchingButton)
{
    CInputManager m(Doc(kConfig), mAtlas);
    std::string log;
    CListener l(&log);
    ASSERT_TRUE(m.RegisterListener(&l));
    // Unlike a touch, a key going up sends its release without looking at whether a press came
    // before, as the second row shows.
    const struct {
        const char* name;
        TKeyboardEvent event;
        const char* events;
    } script[] = {
        {"two buttons on one code", Key(1, 16), "shoot Press 1.0; menu Press 1.0; "},
        {"up of a key never pressed", Key(2, 15), "right Release 0.0; "},
        {"a code no button has", Key(1, 40), ""},
        {"a character event", Key(3, 14), ""},
        {"showboat key", Key(1, 20), "showboat Press 1.0; "},
    };
    for (const auto& s : script) {
        log.clear();
        (void)m.OnKeyboardEvent(s.event);
        EXPECT_EQ(log, s.events) << s.name;
    }
    // Key code 20 and screen button 1 produce the same virtual key, so the key also sets the
    // screen button's pressed state, and its going up clears it.
    EXPECT_TRUE(m.GetScreenButton(CInputManager::HUD_SCREEN_BUTTON_1).mPressed) << "the key holds the showboat button";
    (void)m.OnKeyboardEvent(Key(2, 20));
    EXPECT_FALSE(m.GetScreenButton(CInputManager::HUD_SCREEN_BUTTON_1).mPressed);
    m.SetButtonEnabled(qor::gid_left, false);
    log.clear();
    (void)m.OnKeyboardEvent(Key(1, 14));
    (void)m.OnKeyboardEvent(Key(2, 14));
    // The log covers both events: the press was held back because left is disabled, the release
    // went through.
    EXPECT_EQ(log, "left Release 0.0; ") << "a disabled key still releases";
}

TEST_F(InputManager, TiltIsFilteredAndSentInTenths)
{
    CInputManager m(Doc(kConfig), mAtlas);
    std::string log;
    CListener l(&log);
    ASSERT_TRUE(m.RegisterListener(&l));
    // Buttons on y (left negative, right positive, factor 2) and x (up,
    // positive, squared). The filter halves: the first event of y 0.37
    // gives v 0.185, s 0.37.
    const struct {
        const char* name;
        int orientation;
        float x, y;
        const char* events;
    } script[] = {
        {"lean right", 1, 0, 0.37f, "right Press 0.3; "},
        {"back to 0: filtered 0.0925 still leans", 1, 0, 0, "right Press 0.1; "},
        {"filtered 0.046 sends 0", 1, 0, 0, "right Press 0.0; "},
        {"strong lean is held at 1", 1, 0, 3.0f, "right Press 1.0; "},
        {"orientation 0 swaps the buttons", 0, 0, 3.0f, "left Press 1.0; "},
    };
    for (const auto& s : script) {
        // Changing the orientation leaves the filter as it is: it alone makes the last row's
        // positive lean fire left in place of right.
        m.SetDisplayOrientation(s.orientation);
        log.clear();
        (void)m.OnAccelerometerEvent(Tilt(s.x, s.y, 0));
        EXPECT_EQ(log, s.events) << s.name;
    }
    // A new manager starts with its filter at 0, and its starting orientation puts left on the
    // negative side, as orientation 1 does.
    CInputManager fresh(Doc(kConfig), mAtlas);
    ASSERT_TRUE(fresh.RegisterListener(&l));
    log.clear();
    (void)fresh.OnAccelerometerEvent(Tilt(0, -0.74f, 0)); // v -0.37, s -0.74 on the negative button
    // The negative button sends the size of the lean without its sign, again cut to tenths: 0.74
    // becomes 0.7.
    EXPECT_EQ(log, "left Press 0.7; ");
    log.clear();
    (void)fresh.OnAccelerometerEvent(Tilt(0, -0.37f, 0)); // v -0.37: s -0.74 again
    EXPECT_EQ(log, "left Press 0.7; ");
    // A separate manager again, so that the x filter starts from 0. Without the squaring the same
    // lean would give 0.5 * 2 = 1.0.
    CInputManager squared(Doc(kConfig), mAtlas);
    ASSERT_TRUE(squared.RegisterListener(&l));
    log.clear();
    (void)squared.OnAccelerometerEvent(Tilt(1.0f, 0, 0)); // v 0.5, squared 0.25, times 2: 0.5
    EXPECT_EQ(log, "up Press 0.5; ");
    log.clear();
    (void)squared.OnAccelerometerEvent(Tilt(-0.5f, 0, 0)); // v exactly 0: nothing fires
    // The filter holds 0.5 from the event before, and (0.5 - 0.5) / 2 is exactly 0, which is on
    // neither side. A small lean differs: it still sends a press of 0.0.
    EXPECT_EQ(log, "");
    EXPECT_FLOAT_EQ(squared.mFilteredAcceleration[0], 0.0f);
}

TEST_F(InputManager, ShowboatStaysActiveWhileReportedDisabled)
{
    CInputManager m(Doc(kConfig), mAtlas);
    std::string log;
    CListener l(&log);
    ASSERT_TRUE(m.RegisterListener(&l));
    // IsButtonEnabled gives back the flag set here, for display; IsReallyEnabled also counts
    // activewhendisabled, and it agrees with what a touch does. The point 10, 210 lies in showboat
    // alone, as sprint begins at x 50.
    m.SetButtonEnabled(qor::gid_showboat, false);
    EXPECT_FALSE(m.IsButtonEnabled(qor::gid_showboat));
    EXPECT_TRUE(m.IsReallyEnabled(qor::gid_showboat));
    (void)m.OnMouseEvent(Touch(1, 10, 210, 1));
    EXPECT_EQ(log, "showboat Press 1.0; ");
    m.SetButtonEnabled(qor::gid_showboat, true);
    EXPECT_TRUE(m.IsButtonEnabled(qor::gid_showboat));
    // Other keys follow their flag; unknown keys change nothing.
    m.SetButtonEnabled(qor::gid_sprint, false);
    EXPECT_FALSE(m.IsButtonEnabled(qor::gid_sprint));
    EXPECT_FALSE(m.IsReallyEnabled(qor::gid_sprint));
    // Setting a flag for an unregistered key must not create an entry, or the look-ups after it
    // would find one.
    m.SetButtonEnabled(HStr("nothing"), true);
    EXPECT_FALSE(m.IsButtonEnabled(HStr("nothing")));
    EXPECT_FALSE(m.IsReallyEnabled(HStr("nothing")));

    // The debug boxes: enabled screen buttons 1-6 and image-less ones.
    struct CBoxes : qortest::CNullGuiDebugObj {
        // Keeps each box as text, "left,top-right,bottom", which makes the list easy to compare
        // and a failure easy to read. One line colour without full blue turns mBlue off for good.
        void DrawBox2D(const Vec2& a, const Vec2& b, const Vec4& line, const Vec4&) override
        {
            mBoxes.push_back(std::to_string(int(a.x)) + "," + std::to_string(int(a.y)) + "-" +
                             std::to_string(int(b.x)) + "," + std::to_string(int(b.y)));
            mBlue = mBlue && line.z == 1.0f;
        }
        std::vector<std::string> mBoxes;
        bool mBlue = true;
    } boxes;
    m.RenderControls(boxes);
    // In drawing order: the screen buttons by number, then the image-less one. The far corner is
    // the position plus the size, for brake 380 + 100 = 480 and 250 + 60 = 310.
    const std::vector<std::string> want = {"0,200-100,300",   "380,250-480,310", "380,190-430,240",
                                           "430,190-480,240", "430,140-480,190", "200,100-280,180"};
    EXPECT_EQ(boxes.mBoxes, want) << "sprint is disabled, pause is never drawn";
    EXPECT_TRUE(boxes.mBlue);
}

TEST_F(InputManager, LookUpsFindEveryRegisteredKeyAndNoOther)
{
    // Enough keys to grow the look-up index several times, registered after
    // construction as well as by the file.
    CInputManager m(Doc(kConfig), mAtlas);
    std::vector<HStr> keys;
    for (int i = 0; i < 300; ++i) keys.emplace_back(("key" + std::to_string(i)).c_str());
    for (const HStr& k : keys) m.RegisterVirtualButton(k);
    // Done before any key is disabled, so this shows that no second entry appears, not what would
    // happen to a cleared flag.
    m.RegisterVirtualButton(keys[5]); // again: nothing changes
    // The 11 keys of the file and the 300 new ones.
    EXPECT_EQ(m.mVirtualButtons.size(), 311u);
    // Disabling every second key after the index has grown shows that each look-up reaches its own
    // entry: a mix-up between neighbours would show as a wrong flag. The odd ones also show that a
    // new key starts enabled.
    for (std::size_t i = 0; i < keys.size(); i += 2) m.SetButtonEnabled(keys[i], false);
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(m.IsReallyEnabled(keys[i]), i % 2 == 1) << i;
    EXPECT_TRUE(m.IsReallyEnabled(qor::gid_sprint));
    EXPECT_FALSE(m.IsReallyEnabled(HStr("key300")));
    EXPECT_FALSE(m.IsButtonEnabled(HStr()));
}

// Every virtual key of play (a screen button's, a key button's) has, in the
// game's own controls, a key of the desktop keyboard that the debug tools
// leave free (F1 and F2 being the soft keys, not counted) and a button of a
// game controller.
TEST_F(InputManager, EveryVirtualKeyOfPlayHasAFreeKeyAndAControllerButton)
{
    // Reads the game's own configuration from the source tree, so an edit to that file is checked
    // here.
    CInputManager m(Doc(networktest::ReadAll(QOR_SOURCE_DIR "/data/pak/input.config.txt")), mAtlas);
    using qor::sal::app::sdl::TranslateSdlControllerButton;
    using qor::sal::app::sdl::TranslateSdlKey;
    const std::vector<SDL_Keycode> debugKeys = {SDLK_F1,  SDLK_F2, SDLK_F5, SDLK_F6, SDLK_F7, SDLK_F8,
                                                SDLK_F12, SDLK_w,  SDLK_a,  SDLK_s,  SDLK_d};
    // The triggers are put in by hand because SDL reports them as axes, not as buttons, so the
    // loop over the buttons below cannot reach them.
    std::set<std::uint32_t> keyboard,
        controller = {qor::sal::app::sdl::kRightTriggerKey, qor::sal::app::sdl::kLeftTriggerKey};
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const SDL_Keycode key = SDL_SCANCODE_TO_KEYCODE(scancode);
        // SDL has two forms of key code: keys without a character, such as the arrows, carry the
        // scancode with a marker bit, while letters and digits are their character's number.
        // Trying each number in both forms covers the two kinds, and the debug keys are taken out
        // in whichever form they have.
        for (const SDL_Keycode k : {key, static_cast<SDL_Keycode>(scancode)})
            if (std::find(debugKeys.begin(), debugKeys.end(), k) == debugKeys.end())
                keyboard.insert(TranslateSdlKey(k));
    }
    for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button)
        controller.insert(TranslateSdlControllerButton(button));

    // Keys may appear more than once, since a screen button and a key button can produce the same
    // one; repeats do no harm to the checks.
    std::vector<HStr> play;
    for (int c = 0; c <= CInputManager::HUD_SCREEN_BUTTON_6; ++c)
        play.push_back(m.GetScreenButton(static_cast<CInputManager::EHUDControls>(c)).mKey);
    for (const qor::TScreenVButton& b : m.mNoImageButtons) play.push_back(b.mKey);
    for (const qor::TKeyVButton& b : m.mKeyButtons) play.push_back(b.mKey);
    // The seven controls and the two image-less slots make nine, so at least five key buttons must
    // have been read. Without this a file that failed to load its lists could pass with little
    // checked.
    ASSERT_GE(play.size(), 14u);
    for (const HStr& key : play) {
        // An unfilled slot has an empty key, so this also demands that each control and image-less
        // slot is used by the game's file.
        ASSERT_FALSE(key.IsEmpty());
        bool onKeyboard = false, onController = false;
        // One virtual key may have several key buttons, one with a keyboard code and another with
        // a controller code, so the results are gathered over the whole list before they are
        // judged.
        for (const qor::TKeyVButton& b : m.mKeyButtons) {
            if (b.mKey != key) continue;
            onKeyboard = onKeyboard || keyboard.count(b.mKeyCode) > 0;
            onController = onController || controller.count(b.mKeyCode) > 0;
        }
        EXPECT_TRUE(onKeyboard) << key.c_str();
        EXPECT_TRUE(onController) << key.c_str();
    }
}

} // namespace

} // namespace input_manager_test
