// The widgets' demo screen, headless at 960 x 640: entered with --state,
// driven by a script of touches, keys and typed text through the real GUI
// routing, checked through the services it writes and by the pixels of its
// last frame; a second run draws the same picture byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Startup/GameModesHost.h"
#include "Startup/InputScript.h"
#include "gui/SliderChooser.h"
#include "gui/base/GuiSystem.h"
#include "gut/app/GameApp.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/ProviderServices.h"
#include "headless_fixture.h"
#include "png_reader.h"
#include "sal/app/sdl/SdlShell.h"
#include "sound/SoundManager.h"

namespace {

using qor::sal::app::sdl::CSdlShell;
using HStr = qor::CGameApp::HStrNS;

// Touches are in view points, half the pixels of the 960 x 640 frame. The
// chooser is dragged one option on, flicked one on and tapped on its
// right third; the bar is tapped at its middle; the disabled button is
// tapped; a name is typed and ended with Return; the enabled button last.
const char* const kScript = "5 touch began 0 240 87.5\n"
                            "6 touch moved 0 190 87.5\n"
                            "7 touch moved 0 140 87.5\n"
                            "8 touch ended 0 140 87.5\n"
                            "20 touch began 0 240 87.5\n"
                            "21 touch moved 0 225 87.5\n"
                            "22 touch ended 0 225 87.5\n"
                            "35 touch began 0 350 87.5\n"
                            "36 touch ended 0 350 87.5\n"
                            "40 touch began 0 240 185\n"
                            "41 touch ended 0 240 185\n"
                            "45 touch began 0 350 145\n"
                            "46 touch ended 0 350 145\n"
                            "50 text Ann\n"
                            "52 key down ok\n"
                            "53 key up ok\n"
                            "70 touch began 0 240 145\n"
                            "71 touch ended 0 240 145\n";

struct TRun {
    qorhockey::CInputScriptPlayer* mPlayer = nullptr;
    std::vector<std::string> mStates; // each change, lower case
    std::vector<std::uint32_t> mStateFrames;
    float mTeamAfterDrag = -1.0f;  // "selected_team" before the flick
    float mTeamAfterFlick = -1.0f; // before the tap
    float mTeam = -1.0f;           // at the end
    // What the game modes' host answers of the shown "WaveChooser" once it
    // has moved (-1: no answer), and the option the chooser centres.
    int mHostOption = -1;
    int mCentredOption = -1;
    float mVolume = -1.0f;
    std::string mName;
    unsigned mSoundsBeforeDisabled = 0;
    unsigned mSoundsAfterDisabled = 0;
    std::string mSoundAfterTap;
    std::string mLastSound;
    unsigned mSounds = 0;
};

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TRun*>(user);
    run.mPlayer->Feed(frame, shell);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (!app) return;
    auto* states = app->GetService<qor::CGameStates>();
    auto* settings = app->GetService<qor::CSettings>();
    auto* sound = app->GetService<qor::CSoundManager>();
    if (!states || !settings || !sound) return;
    const std::string state = headlesstest::Lower(states->GetCurrentStateName().c_str());
    if (run.mStates.empty() || run.mStates.back() != state) {
        run.mStates.push_back(state);
        run.mStateFrames.push_back(frame);
    }
    const float team = settings->GetTReal(HStr("selected_team"));
    if (frame == 19) run.mTeamAfterDrag = team;
    if (frame == 34) run.mTeamAfterFlick = team;
    if (frame == 39) run.mSoundAfterTap = sound->GetLastInterfaceSound().c_str();
    if (frame == 44) run.mSoundsBeforeDisabled = sound->GetInterfaceSoundCount();
    if (frame == 49) run.mSoundsAfterDisabled = sound->GetInterfaceSoundCount();
    // The owning screen's part: the centred challenge is locked.
    if (frame == 60 && app->GetGuiSystem())
        if (auto* chooser =
                dynamic_cast<qor::gui::CSliderChooser*>(app->GetGuiSystem()->FindControl(HStr("WaveChooser")))) {
            chooser->SetLocked(static_cast<unsigned>(chooser->GetCurrentOption()), true);
            run.mCentredOption = chooser->GetCurrentOption();
            std::uint32_t option = 0;
            if (qorhockey::CAppGameModesHost(*app, nullptr).GetWaveChooserOption(option))
                run.mHostOption = static_cast<int>(option);
        }
    run.mTeam = team;
    run.mVolume = settings->GetTReal(HStr("selected_volume"));
    run.mName = settings->GetString(HStr("player_name"));
    run.mSounds = sound->GetInterfaceSoundCount();
    run.mLastSound = sound->GetLastInterfaceSound().c_str();
}

class WidgetsScreen : public headlesstest::CHeadlessGameTest {
protected:
    // Each run starts from the default settings: the first run's save
    // (its chooser, bar and name) would start the second elsewhere.
    TRun Run(const std::string& png)
    {
        (void)std::system(("rm -f '" + mSave + "settings.dat'").c_str());
        std::vector<qorhockey::TScriptEvent> events;
        std::string error;
        EXPECT_TRUE(qorhockey::ReadInputScript(kScript, std::char_traits<char>::length(kScript), events, error))
            << error;
        qorhockey::CInputScriptPlayer player(events);
        TRun run;
        run.mPlayer = &player;
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnFrame, &run);
        EXPECT_EQ(headlesstest::RunHeadless(shell, 110, 960, 640, {"--state", "widgets", "--seed", "7"}, 33, png, true),
                  0);
        return run;
    }
};

struct TProbe {
    const char* what;
    int x, y;
    int r, g, b;
};

TEST_F(WidgetsScreen, EveryWidgetAnswersTheScriptAndDrawsWhereTheLayoutPutsIt)
{
    const std::string png = mSave + "widgets.png";
    const TRun run = Run(png);
    std::string trace;
    for (const std::string& s : run.mStates) trace += s + " ";
    for (std::uint32_t f : run.mStateFrames) trace += std::to_string(f) + " ";
    EXPECT_EQ(trace, "widgets widgetsnamed widgetsplayed 1 54 72 ");
    // From the first start's team (2):
    EXPECT_FLOAT_EQ(run.mTeamAfterDrag, 3.5f);  // followed the drag one option on
    EXPECT_FLOAT_EQ(run.mTeamAfterFlick, 4.5f); // the flick stepped one more
    EXPECT_FLOAT_EQ(run.mTeam, 5.5f);           // the tap on the right third
    // The game modes start the challenge the chooser centres, not the first.
    EXPECT_GT(run.mCentredOption, 0);
    EXPECT_EQ(run.mHostOption, run.mCentredOption);
    EXPECT_EQ(run.mSoundAfterTap, "sfx/ui_click.wav");
    EXPECT_EQ(run.mSoundsAfterDisabled, run.mSoundsBeforeDisabled); // the disabled button took nothing
    EXPECT_FLOAT_EQ(run.mVolume, 0.5f);
    EXPECT_EQ(run.mName, "Ann");
    EXPECT_EQ(run.mLastSound, "sfx/ui_click.wav"); // the enabled button's, after its action
    EXPECT_EQ(run.mSounds, run.mSoundsAfterDisabled + 1);

    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    ASSERT_TRUE(headlesstest::ReadPng(png, width, height, rgba));
    ASSERT_EQ(width, 960);
    ASSERT_EQ(height, 640);
    const auto at = [&](int x, int y) { return &rgba[(static_cast<std::size_t>(y) * 960 + x) * 4]; };
    const TProbe probes[] = {
        {"backdrop border", 21, 600, 255, 255, 255},
        {"chooser background", 185, 115, 0, 0, 0},
        {"right arrow", 718, 174, 255, 255, 255},
        {"left arrow", 240, 174, 255, 255, 255},
        {"lock on the centred option", 480, 159, 0xe0, 0xb0, 0x20},
        {"button face", 400, 312, 0x20, 0x50, 0xc0},
        {"disabled button's swap picture", 620, 312, 0xe0, 0x70, 0x20},
        {"bar fill", 300, 374, 0x30, 0xc0, 0x40},
        {"bar track", 600, 374, 0x30, 0x30, 0x30},
        {"bar thumb", 465, 370, 255, 255, 255},
        {"trophy", 88, 525, 0xff, 0xd7, 0x00},
    };
    for (const TProbe& p : probes) {
        const unsigned char* px = at(p.x, p.y);
        EXPECT_NEAR(px[0], p.r, 12) << p.what;
        EXPECT_NEAR(px[1], p.g, 12) << p.what;
        EXPECT_NEAR(px[2], p.b, 12) << p.what;
    }
    // The button's label and the title's yellow text (the glow's overlay).
    const auto any = [&](int x0, int y0, int x1, int y1, auto test) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (test(at(x, y))) return true;
        return false;
    };
    EXPECT_TRUE(any(430, 275, 530, 305, [](const unsigned char* p) { return p[0] > 220 && p[1] > 220 && p[2] > 220; }))
        << "the button's label";
    EXPECT_TRUE(any(40, 30, 920, 100, [](const unsigned char* p) { return p[0] > 220 && p[1] > 220 && p[2] < 80; }))
        << "the title";
    // The screen dims its disabled button: the white label is drawn at half
    // alpha over the swap picture, so no pixel of it is white and its
    // strokes are the half-way colour.
    const auto near = [](const unsigned char* p, int r, int g, int b) {
        return std::abs(p[0] - r) <= 12 && std::abs(p[1] - g) <= 12 && std::abs(p[2] - b) <= 12;
    };
    EXPECT_FALSE(any(610, 270, 790, 310, [](const unsigned char* p) { return p[0] > 220 && p[1] > 220 && p[2] > 220; }))
        << "the dimmed button's label at full alpha";
    EXPECT_TRUE(any(610, 270, 790, 310, [&](const unsigned char* p) { return near(p, 0xef, 0xb8, 0x90); }))
        << "the dimmed button's label at half alpha over its swap picture";

    const std::string second = mSave + "widgets2.png";
    (void)Run(second);
    std::ifstream a(png, std::ios::binary), b(second, std::ios::binary);
    const std::string bytesA((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    const std::string bytesB((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(bytesA == bytesB) << "two runs draw the same frame";
}

} // namespace
