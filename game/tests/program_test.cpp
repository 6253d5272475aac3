// The whole program, headless and in this process: the game starts through
// the platform shell, runs frames, enters its first screen, keeps drawing
// without focus while its time stands still, and its frame shows the rink
// over the configuration's clear colour with the first screen's title logo
// over both. A second test runs the built
// program itself.
#include <gtest/gtest.h>

#include <cctype>
#include <zlib.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Startup/FrameShots.h"
#include "Startup/InitPasses.h"
#include "Startup/InputScript.h"
#include "com/gcenter/sqlite/GameSvc.h"
#include "Startup/Options.h"
#include "game/LoaderHost.h"
#include "game/BrevinarGame.h"
#include "game/DebugLayers.h"
#include "game/PlayContext.h"
#include "game/ZFGameModes.h"
#include "gui/game/GameDataManager.h"
#include "vyn/input/InputDispatcher.h"
#include "Startup/GameDataFile.h"
#include "Startup/GameStartup.h"
#include "Startup/FirstScene.h"
#include "headless_fixture.h"
#include "logo_outline.h"
#include "png_reader.h"
#include "gut/app/Engine.h"
#include "sal/platform/MainParams.h"
#include "vyn/app/AppParams.h"
#include "gfx/api/CScnLight.h"
#include "gui/base/CFontManager.h"
#include "gui/base/GuiSystem.h"
#include "gut/app/GameApp.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/ProviderServices.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "res/util_io.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/display/IDisplay.h"
#include "sal/platform/Folders.h"
#include "vyn/app/IApplication.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/time/CScheduler.h"
#include "vyn/vyn.h"
#include "vyn/time/ManualTimeSource.h"

namespace program_test {

namespace {

using qor::sal::app::sdl::CSdlShell;

// The clear colour the configuration asks for, as bytes; (0.5, 0.5, 0.5, 0)
// when it names none.
void ConfigClearColor(const qor::CGameApp& app, unsigned char (&out)[4])
{
    float c[4] = {0.5f, 0.5f, 0.5f, 0.0f};
    const qor::res::CResLock color = app.GetConfig()("Engine")("ClearColor");
    if (color.GetCount() == 4)
        for (unsigned i = 0; i < 4; ++i) c[i] = color.ArrayVal(i).AsFloat(0.5f);
    for (unsigned i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(std::lround(c[i] * 255.0f));
}

struct TObserved {
    qor::vyn::time::CManualTimeSource* mClock = nullptr;
    int mFrames = 0;
    std::string mStateAfterStart;
    bool mPausedWithoutFocus = false;
    unsigned mTimeAtPause = 0;
    unsigned mTimeWhilePaused = 0;
    bool mResumedWithFocus = false;
    bool mHadDisplay = false;
    bool mHadRink = false;
    bool mRinkHasGoals = false;
    int mLightsOn = 0;
    qor::GVec3<float> mEye{}, mAhead{};
    bool mHadLabel = false;
    std::vector<unsigned char> mPixels;
    unsigned char mExpected[4] = {};
};

// The frame the first test reads: wide enough for the title logo.
constexpr std::uint32_t kFrames = 20;
// Headless frames run back to back, as fast as the machine allows; the test
// drives the engine's clock instead, by this much a frame, so that what the
// frames show never depends on the machine's speed. Below the GUI's backlog
// and the scheduler's lost-frame limits, so no time is dropped; over 20
// frames well past the 350 ms the title logo takes to slide into place.
constexpr unsigned kFrameMs = 50;
static_assert(kFrameMs < qor::gui::CGuiSystem::kMaxBacklogMs && kFrameMs < qor::vyn::time::CScheduler::kLostFrameMs);
constexpr unsigned kFrameW = 192;
constexpr unsigned kFrameH = 128;

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& seen = *static_cast<TObserved*>(user);
    seen.mFrames = static_cast<int>(frame);
    if (seen.mClock) seen.mClock->AdvanceMili(kFrameMs);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (!app) return;
    auto& scheduler = app->GetScheduler();
    if (frame == 1 && app->GetEngine()) {
        const qor::gfxScnGrp rink =
            app->GetEngine()->GetScene().FindGroup(qor::CGameApp::HStrNS(qorhockey::kFirstSceneGroup));
        seen.mHadRink = rink.IsOk();
        seen.mRinkHasGoals = rink.IsOk() && rink.Get()->FindChild(qor::CGameApp::HStrNS("goal_home"), true) &&
                             rink.Get()->FindChild(qor::CGameApp::HStrNS("goal_away"), true);
        if (rink.IsOk())
            for (qor::gfx::CScnFrame* f = rink.Get()->FirstFrame(); f; f = rink.Get()->NextFrame(f))
                if (f->GetType() == qor::gfx::eFrameType_Light && static_cast<qor::gfx::CScnLight*>(f)->IsEnabled())
                    ++seen.mLightsOn;
        if (app->GetEngine()->GetCamera().IsOk()) {
            app->GetEngine()->GetCamera().GetEye(seen.mEye);
            app->GetEngine()->GetCamera().GetLookAt(seen.mAhead);
        }
    } else if (frame == 2) {
        if (auto* states = app->GetService<qor::CGameStates>()) {
            seen.mStateAfterStart = states->GetCurrentStateName().c_str();
            seen.mHadLabel = states->IsUILoaded();
        }
        shell.LoseFocus();
    } else if (frame == 4) {
        seen.mPausedWithoutFocus = scheduler.IsTimePaused();
        seen.mTimeAtPause = scheduler.GetLastUpdateTime();
    } else if (frame == 7) {
        seen.mTimeWhilePaused = scheduler.GetLastUpdateTime();
        shell.GainFocus();
    } else if (frame == 9) {
        seen.mResumedWithFocus = !scheduler.IsTimePaused();
    } else if (frame == kFrames) {
        qor::sal::IDisplay* display = qor::sal::IDisplay::GetMainDisplay();
        seen.mHadDisplay = display != nullptr;
        ConfigClearColor(*app, seen.mExpected);
        if (display) {
            seen.mPixels.resize(kFrameW * kFrameH * 4u);
            if (!shell.ReadFrame(seen.mPixels.data(), kFrameW, kFrameH)) seen.mPixels.clear();
        }
    }
}

using Program = headlesstest::CHeadlessGameTest;

TEST_F(Program, StartsAtItsFirstScreenDrawsTheRinkAndStopsTimeWithoutFocus)
{
    qor::vyn::time::CManualTimeSource clock(1000000000ull);
    const qor::vyn::time::CScopedTimeSource useClock(clock);
    TObserved seen;
    seen.mClock = &clock;
    CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
    shell.SetFrameHook(&OnFrame, &seen);
    ASSERT_EQ(headlesstest::RunHeadless(shell, kFrames, kFrameW, kFrameH), 0);
    EXPECT_EQ(seen.mFrames, static_cast<int>(kFrames));
    EXPECT_EQ(shell.GetApplication(), nullptr);
    EXPECT_FALSE(qor::CGameApp::HasApplication()) << "the application ends with the program";

    // "start" passes on to "title" through its START row at once.
    EXPECT_EQ(seen.mStateAfterStart, "title");

    if (!seen.mHadDisplay) GTEST_SKIP() << "the engine made no display: no frame and no focus service to check";
    // The rink is in the engine's scene from the start, and the engine's
    // camera stands where rink.grp's camera does: above the home end,
    // looking down the rink (+y, the game's rink coordinates with z up) and
    // down onto the ice.
    EXPECT_TRUE(seen.mHadRink);
    EXPECT_TRUE(seen.mRinkHasGoals);
    EXPECT_EQ(seen.mLightsOn, 2) << "the key and the fill light are on";
    EXPECT_NEAR(seen.mEye.x, 22.0f, 1e-3f);
    EXPECT_NEAR(seen.mEye.y, -30.0f, 1e-3f);
    EXPECT_NEAR(seen.mEye.z, 14.0f, 1e-3f);
    EXPECT_NEAR(seen.mAhead.x, 0.0f, 1e-3f);
    EXPECT_GT(seen.mAhead.y, 0.8f);
    EXPECT_LT(seen.mAhead.z, -0.3f);
    EXPECT_TRUE(seen.mPausedWithoutFocus);
    EXPECT_EQ(seen.mTimeWhilePaused, seen.mTimeAtPause) << "frames ran but time stood still";
    EXPECT_TRUE(seen.mResumedWithFocus);
    ASSERT_EQ(seen.mPixels.size(), kFrameW * kFrameH * 4u);
    // The corners are outside the rink: the arena's dark roof above and its
    // stands below show there, never the clear colour (no void around the
    // rink); the middle of the screen is the rink's bright ice.
    for (std::size_t at : {std::size_t{0}, std::size_t{((kFrameH - 1) * kFrameW + kFrameW - 1) * 4u}}) {
        const unsigned char* p = &seen.mPixels[at];
        EXPECT_FALSE(p[0] == seen.mExpected[0] && p[1] == seen.mExpected[1] && p[2] == seen.mExpected[2])
            << "the clear colour at byte " << at;
        EXPECT_TRUE(p[0] < 120 && p[1] < 120 && p[2] < 160)
            << "dark at byte " << at << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }
    const unsigned char* middle = &seen.mPixels[(kFrameH / 2 * kFrameW + kFrameW / 2) * 4u];
    EXPECT_TRUE(middle[0] > 180 && middle[1] > 180 && middle[2] > 180)
        << "ice at the middle: " << int(middle[0]) << " " << int(middle[1]) << " " << int(middle[2]);

    // The title logo of "ui/first.ui": its outlined letters lie only in the
    // box the springs give it (540 x 202 at 8 from the top of the 960 x 640
    // reference, centred across the screen; a fifth of that on this
    // screen), and they are centred in it.
    EXPECT_TRUE(seen.mHadLabel) << "the title screen's UI file loaded";
    unsigned left = kFrameW, right = 0, top = kFrameH, bottom = 0, ink = 0;
    // The frame comes bottom row first; y counts from the top.
    const auto at = [&](unsigned x, unsigned y) { return &seen.mPixels[((kFrameH - 1 - y) * kFrameW + x) * 4u]; };
    headlesstest::ForEachLogoOutlinePixel(kFrameW, kFrameH, at, [&](unsigned x, unsigned y) {
        ++ink;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    });
    ASSERT_GT(ink, 30u) << "the logo's outline shows";
    const unsigned boxLeft = (kFrameW - 108) / 2;
    EXPECT_GE(left, boxLeft);
    EXPECT_LE(right, boxLeft + 107);
    EXPECT_GE(top, 1u);
    EXPECT_LE(bottom, 42u);
    EXPECT_NEAR(static_cast<int>(left - boxLeft), static_cast<int>(boxLeft + 107 - right), 3) << "centred";
}

// The first screen at a screen size: where the title logo's outline and the
// buttons' yellow ink lie (rows top first), after the controls slid in.
struct TInk {
    unsigned mLeft = ~0u, mRight = 0, mTop = ~0u, mBottom = 0, mCount = 0;
    void Add(unsigned x, unsigned y)
    {
        mLeft = std::min(mLeft, x);
        mRight = std::max(mRight, x);
        mTop = std::min(mTop, y);
        mBottom = std::max(mBottom, y);
        ++mCount;
    }
    unsigned Width() const { return mCount ? mRight - mLeft + 1 : 0; }
    unsigned Height() const { return mCount ? mBottom - mTop + 1 : 0; }
};

struct TScreenRun {
    unsigned mWidth, mHeight;
    std::vector<unsigned char> mPixels;
};

constexpr std::uint32_t kScreenStepMs = 50;

void OnScreenFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TScreenRun*>(user);
    if (frame == kFrames && qor::sal::IDisplay::GetMainDisplay()) {
        run.mPixels.resize(std::size_t(run.mWidth) * run.mHeight * 4u);
        if (!shell.ReadFrame(run.mPixels.data(), run.mWidth, run.mHeight)) run.mPixels.clear();
    }
}

// The screen is made for the configuration's reference resolution and
// scaled by one factor for both axes: the title logo is at least a tenth of
// the screen's height and the buttons' words a thirtieth on a 3:2 and a
// 16:9 screen, and on a portrait screen (drawn turned, as the engine draws
// landscape) the logo is the landscape one turned, not stretched.
TEST_F(Program, TheFirstScreensTextIsReadableAndUnstretchedOnEveryScreen)
{
    struct TSize {
        unsigned mWidth, mHeight;
    };
    const TSize sizes[] = {{960, 640}, {1920, 1080}, {640, 960}};
    TInk landscape;
    for (const TSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.mWidth) + "x" + std::to_string(size.mHeight));
        TScreenRun run{size.mWidth, size.mHeight, {}};
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnScreenFrame, &run);
        // The shell's clock steps kScreenStepMs a frame: by the last frame a
        // second has passed, more than the controls take to slide into their
        // places.
        ASSERT_EQ(headlesstest::RunHeadless(shell, kFrames, size.mWidth, size.mHeight, {}, kScreenStepMs), 0);
        if (run.mPixels.empty()) GTEST_SKIP() << "the engine made no display: no frame to read";

        const unsigned w = size.mWidth, h = size.mHeight;
        TInk title, play, practice;
        const auto at = [&](unsigned x, unsigned y) { return &run.mPixels[(std::size_t(h - 1 - y) * w + x) * 4u]; };
        headlesstest::ForEachLogoOutlinePixel(w, h, at, [&](unsigned x, unsigned y) { title.Add(x, y); });
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                const unsigned char* p = at(x, y);
                // Pure yellow: the lit boards are darker in green.
                if (p[0] > 230 && p[1] > 230 && p[2] < 40 && y > h / 2) (x < w / 2 ? play : practice).Add(x, y);
            }
        if (w < h) {
            // Turned a quarter: the title's length runs down the screen.
            EXPECT_NEAR(int(title.Width()), int(landscape.Height()), 2) << "not stretched";
            EXPECT_NEAR(int(title.Height()), int(landscape.Width()), 2) << "not stretched";
            continue;
        }
        EXPECT_GE(title.Height(), h / 10) << "the title is a tenth of the screen's height";
        EXPECT_LT(title.Width(), w) << "and fits across it";
        // Centred as its texture lays it out: the letters sit a few texels
        // left of the picture's middle, their shadow to the right.
        EXPECT_NEAR(int(title.mLeft), int(w - 1 - title.mRight), int(w / 64)) << "centred";
        for (const TInk* button : {&play, &practice}) {
            EXPECT_GE(button->Height(), h / 30) << "the buttons' words are large enough to read";
            EXPECT_GT(button->mCount, w / 4) << "and drawn solid";
        }
        EXPECT_GT(practice.Width(), play.Width()) << "PRACTICE is the longer word";
        if (w == 960) landscape = title;
    }
}

// The font slots the start-up filled, as the first frame finds them: the
// heights of slots 0 to 12 (0 for an empty slot).
void OnFontsFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& heights = *static_cast<std::vector<int>*>(user);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    qor::gui::CFontManager* fonts = app && app->GetGuiSystem() ? app->GetGuiSystem()->GetFontManager() : nullptr;
    if (frame != 1 || !fonts) return;
    heights.assign(13, 0);
    for (unsigned slot = 0; slot < 13; ++slot)
        if (const qor::dtl::CRefPtr<qor::gui::CFont> font = fonts->GetFont(slot)) heights[slot] = font->GetHeight();
}

// A display 1024 pixels wide starts on the tablet's configuration, whose
// font set is twice the phone's where the sets differ; any other on the
// phone's, whose slot 7 is the large face above 480 pixels. The slots the
// layouts use (4, 7 and 11) are the same size on the tablet and on a
// 960-wide phone, so the screens read alike on both.
TEST_F(Program, TheStartUpFillsTheFontSlotsOfTheDevicesSet)
{
    const auto run = [](unsigned width, unsigned height) {
        std::vector<int> heights;
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnFontsFrame, &heights);
        EXPECT_EQ(headlesstest::RunHeadless(shell, 2, width, height), 0);
        return heights;
    };
    const std::vector<int> phone = run(960, 640), tablet = run(1024, 768), narrow = run(480, 320);
    ASSERT_EQ(phone.size(), 13u);
    ASSERT_EQ(tablet.size(), 13u);
    ASSERT_EQ(narrow.size(), 13u);
    for (unsigned slot = 0; slot < 13; ++slot) {
        EXPECT_GT(phone[slot], 0) << "slot " << slot;
        EXPECT_GT(tablet[slot], 0) << "slot " << slot;
    }
    for (unsigned slot : {4u, 7u, 11u}) EXPECT_EQ(phone[slot], tablet[slot]) << "slot " << slot;
    EXPECT_GT(tablet[0], phone[0] * 3 / 2) << "MyriadPro32 against MyriadPro16";
    EXPECT_LT(narrow[7] * 3 / 2, phone[7]) << "MyriadPro42 against MyriadPro84";
}

// What one run of the program sees of the settings, and what it writes.
struct TSettingsRun {
    const char* mWrite = nullptr; // written to "program_test" at frame 1
    std::string mReadAtStart;     // "program_test" as the first frame sees it
    std::string mLanguageName;    // "language_name" in the current language
    bool mHadService = false;
};

void OnSettingsFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TSettingsRun*>(user);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    auto* settings = app ? app->GetService<qor::CSettings>() : nullptr;
    if (frame != 1 || !settings) return;
    run.mHadService = true;
    run.mReadAtStart = settings->GetString(qor::CGameApp::HStrNS("program_test"));
    if (auto* translate = app->GetService<qor::CTranslate>()) run.mLanguageName = translate->Translate("language_name");
    if (!run.mWrite) return;
    settings->SetString(qor::CGameApp::HStrNS("program_test"), run.mWrite);
    // A password the community module was handed: never saved.
    settings->SetString(qor::CGameApp::HStrNS("Community_LoginPassword"), "s3cret-word");
}

void RunWithSettings(TSettingsRun& run)
{
    CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
    shell.SetFrameHook(&OnSettingsFrame, &run);
    ASSERT_EQ(headlesstest::RunHeadless(shell, 2, 16, 16), 0);
}

// The exit handler saves the game data to "settings.dat" in the save folder
// (owner-only, without passwords) and the next start loads it; a damaged
// file is refused, kept as "settings.dat.damaged", and the defaults stay.
TEST_F(Program, SettingsAreSavedAtExitAndLoadedAtTheNextStart)
{
    TSettingsRun first;
    first.mWrite = "kept";
    RunWithSettings(first);
    ASSERT_TRUE(first.mHadService);
    EXPECT_EQ(first.mReadAtStart, "");
    EXPECT_EQ(first.mLanguageName, "English") << "the first language table comes from the package";
    const std::string file = mSave + qorhockey::kGameDataFile;
    std::ifstream saved(file, std::ios::binary);
    ASSERT_TRUE(saved.good()) << file;

    TSettingsRun second;
    RunWithSettings(second);
    EXPECT_EQ(second.mReadAtStart, "kept");

    // Owner-only, and no password of the communities in it.
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::stringstream bytes;
    bytes << std::ifstream(file, std::ios::binary).rdbuf();
    EXPECT_EQ(bytes.str().find("s3cret-word"), std::string::npos);
    EXPECT_NE(bytes.str().find("kept"), std::string::npos);

    // A damaged file is refused, kept beside the new one as it was, and
    // the defaults stay.
    const std::string damaged = "1FDQNONE damaged";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
    TSettingsRun third;
    third.mWrite = "after";
    RunWithSettings(third);
    EXPECT_EQ(third.mReadAtStart, "");
    std::stringstream kept;
    kept << std::ifstream(file + ".damaged", std::ios::binary).rdbuf();
    EXPECT_EQ(kept.str(), damaged);
    TSettingsRun fourth;
    RunWithSettings(fourth);
    EXPECT_EQ(fourth.mReadAtStart, "after") << "the run after the damaged file saved afresh";
}

// What a start finds of the game modes: the service under its name, the
// provider of "GameModes", and the challenge mode's opened challenge.
struct TModesRun {
    bool mRegistered = false;
    bool mProvider = false;
    std::uint32_t mChallenges = 0;
    std::uint32_t mReachedAtStart = 0;
    std::uint32_t mWrite = 0; // 0: nothing
};

void OnModesFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TModesRun*>(user);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (frame != 1 || !app) return;
    auto* modes = static_cast<qor::CZFGameModes*>(app->GetServiceFromName(qor::CGameApp::HStrNS("CZFGameModes")));
    if (!modes) return;
    run.mRegistered = modes == app->GetService<qor::CZFGameModes>();
    run.mProvider = app->GetGameDataManager() &&
                    app->GetGameDataManager()->FindProvider(qor::CGameApp::HStrNS("GameModes")) == modes;
    run.mChallenges = modes->GetChallengeCount();
    run.mReachedAtStart = modes->GetChallengeLastChallengeReached(0);
    if (run.mWrite) modes->mChallenge.mLastChallengeReached[0] = run.mWrite;
}

// The start-up registers the game modes, over the packaged challenge list,
// so their progress is saved with the game data and loaded at the next
// start.
TEST_F(Program, TheGameModesProgressIsSavedWithTheGameData)
{
    TModesRun first;
    first.mWrite = 4;
    {
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnModesFrame, &first);
        ASSERT_EQ(headlesstest::RunHeadless(shell, 2, 16, 16), 0);
    }
    EXPECT_TRUE(first.mRegistered);
    EXPECT_TRUE(first.mProvider);
    EXPECT_EQ(first.mChallenges, 10u);
    EXPECT_EQ(first.mReachedAtStart, 0u);
    TModesRun second;
    CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
    shell.SetFrameHook(&OnModesFrame, &second);
    ASSERT_EQ(headlesstest::RunHeadless(shell, 2, 16, 16), 0);
    EXPECT_EQ(second.mReachedAtStart, 4u);
}

// The platform game service's stand-in file the program makes in the save
// folder is made from the seed of its data folder: the same leaderboards
// and achievements (with their pictures) as a file seeded from it here, the
// seed's local player.
TEST_F(Program, TheGameServiceFileIsMadeFromTheSeedOfTheDataFolder)
{
    {
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        ASSERT_EQ(headlesstest::RunHeadless(shell, 2, 16, 16), 0);
    }
    namespace gcsvc = qor::com::gcsvc;
    gcsvc::CGameSvc::Shared().Close();
    struct TFile {
        std::vector<std::string> mBoards, mAchievements;
        std::string mLocal;
        std::size_t mPicture = 0;
    };
    auto read = [](gcsvc::CGameSvcStore& store) {
        TFile file;
        std::vector<gcsvc::TCategory> boards;
        std::vector<gcsvc::TAchievement> achievements;
        gcsvc::TPlayer local;
        EXPECT_TRUE(store.Categories(&boards));
        EXPECT_TRUE(store.Achievements(&achievements));
        EXPECT_TRUE(store.LocalPlayer(&local));
        for (const gcsvc::TCategory& b : boards) file.mBoards.push_back(b.mId + " " + b.mTitle);
        for (const gcsvc::TAchievement& a : achievements) file.mAchievements.push_back(a.mId + " " + a.mTitle);
        std::vector<std::uint8_t> picture;
        if (!achievements.empty() && store.Picture(achievements[0].mId, &picture)) file.mPicture = picture.size();
        file.mLocal = local.mId;
        return file;
    };
    gcsvc::CGameSvcStore made;
    ASSERT_TRUE(made.Open((mSave + "gamesvc.db").c_str()));
    const TFile program = read(made);

    gcsvc::CGameSvc reference;
    gcsvc::TGameSvcSettings settings;
    settings.mSeedFile = QOR_TEST_DATA_DIR "/gamesvc/seed.txt";
    reference.Configure(settings);
    ASSERT_TRUE(reference.Open((mSave + "seeded.db").c_str()));
    const TFile seeded = read(reference.Store());

    EXPECT_FALSE(program.mBoards.empty());
    EXPECT_FALSE(program.mAchievements.empty());
    EXPECT_GT(program.mPicture, 0u);
    EXPECT_EQ(program.mBoards, seeded.mBoards);
    EXPECT_EQ(program.mAchievements, seeded.mAchievements);
    EXPECT_EQ(program.mPicture, seeded.mPicture);
    EXPECT_EQ(program.mLocal, seeded.mLocal);
    gcsvc::CGameSvc::Shared().Configure(gcsvc::TGameSvcSettings());
}

// A save that changes nothing leaves the saved file as it was: no new file
// is written and renamed over it. Every launch is counted ("play_sessions"),
// so the first save of a run writes; a save after it with nothing changed,
// and the exit after that, do not. A changed setting is saved.
struct TSaveRun {
    std::string mFile;
    long long mFirst = -1;
    long long mSecond = -1;
};

long long Inode(const std::string& file)
{
    struct stat st {};
    return stat(file.c_str(), &st) == 0 ? static_cast<long long>(st.st_ino) : -1ll;
}

void OnSaveFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TSaveRun*>(user);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (frame != 1 || !app) return;
    if (qorhockey::SaveGameDataFile(*app)) run.mFirst = Inode(run.mFile);
    if (qorhockey::SaveGameDataFile(*app)) run.mSecond = Inode(run.mFile);
}

TEST_F(Program, SettingsUnchangedSinceTheLastSaveAreNotWrittenAgain)
{
    const std::string file = mSave + qorhockey::kGameDataFile;
    TSettingsRun first;
    first.mWrite = "one";
    RunWithSettings(first);
    const long long saved = Inode(file);
    ASSERT_NE(saved, -1) << file;

    TSaveRun unchanged;
    unchanged.mFile = file;
    {
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnSaveFrame, &unchanged);
        ASSERT_EQ(headlesstest::RunHeadless(shell, 2, 16, 16), 0);
    }
    EXPECT_NE(unchanged.mFirst, saved) << "the launch counted is saved";
    EXPECT_EQ(unchanged.mSecond, unchanged.mFirst) << "the same data are not saved again";
    EXPECT_EQ(Inode(file), unchanged.mFirst) << "nor at the exit";

    TSettingsRun changed;
    changed.mWrite = "two";
    RunWithSettings(changed);
    EXPECT_EQ(changed.mReadAtStart, "one");
    TSettingsRun after;
    RunWithSettings(after);
    EXPECT_EQ(after.mReadAtStart, "two");
}

int RunProgram(const std::vector<std::string>& args)
{
    std::string cmd = std::string("'") + QOR_TEST_PROGRAM + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Program, TheProgramWritesItsLastHeadlessFrameAsAPngInTheConfiguredColour)
{
    // A data folder of its own whose configuration names a colour no default has.
    const std::string data = mSave + "data/";
    ASSERT_EQ(std::system(("mkdir -p '" + data + "'").c_str()), 0);
    std::ofstream(data + "appconfig_20.cfg") << "{\n  .Engine\n  {\n    .ClearColor [ 0.0 1.0 0.2 1.0 ]\n  }\n}\n";
    // The screens the game starts in, without anything they show.
    ASSERT_EQ(std::system(("cp '" QOR_TEST_DATA_DIR "/pak/game.states' '" + data + "'").c_str()), 0);
    const std::string png = mSave + "frame.png";
    const int code =
        RunProgram({"--headless", "--frames", "3", "--size", "32x16", "--png", png, "--data", data, "--save", mSave});
    ASSERT_EQ(code, 0);
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    ASSERT_TRUE(headlesstest::ReadPng(png, width, height, rgba));
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 16);
    ASSERT_EQ(rgba.size(), 32u * 16u * 4u);
    const unsigned char expected[4] = {0, 255, 51, 255};
    for (std::size_t at : {std::size_t{0}, std::size_t{(8u * 32u + 16u) * 4u}, rgba.size() - 4})
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(rgba[at + c], expected[c], 1) << "byte " << at + c;
    EXPECT_EQ(access((mSave + "frame.png.tmp").c_str(), F_OK), -1) << "no temporary file is left";
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// With a fixed step every run of one command is the same picture, byte for
// byte. After 5 frames of 33 ms the title logo is still sliding in (it takes
// 350 ms), so the picture holds a moment of an animation, not a resting
// screen: a later frame differs from it.
TEST_F(Program, ARunWithAFixedStepDrawsTheSamePictureEveryTime)
{
    auto run = [this](const char* frames, const std::string& png) {
        return RunProgram({"--headless", "--frames", frames, "--step", "33", "--size", "192x128", "--png", png,
                           "--data", QOR_TEST_DATA_DIR, "--save", mSave});
    };
    const std::string first = mSave + "first.png", second = mSave + "second.png", later = mSave + "later.png";
    ASSERT_EQ(run("5", first), 0);
    ASSERT_EQ(run("5", second), 0);
    ASSERT_EQ(run("20", later), 0);
    const std::string a = FileBytes(first), b = FileBytes(second), c = FileBytes(later);
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b) << "two runs of one command drew different pictures";
    EXPECT_FALSE(a == c) << "the fifth frame is already the resting screen";
}

// A script's events reach the platform's input queue after the frame they
// name, in their order: a recorder registered with the input dispatcher
// sees them arrive, and nothing before.
struct TScriptRun {
    qorhockey::CInputScriptPlayer* mPlayer = nullptr;
    std::vector<std::pair<std::uint32_t, qor::vyn::input::TInputEvent>> mSeen; // frame being run, event
    std::uint32_t mFrame = 0;
    void OnEvent(const qor::vyn::input::TInputEvent& e) { mSeen.push_back({mFrame, e}); }
    qor::vyn::input::TInputEventHandler Handler()
    {
        return qor::vyn::input::TInputEventHandler(this, &TScriptRun::OnEvent);
    }
};

void OnScriptFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TScriptRun*>(user);
    if (frame == 1) qor::vyn::input::InputDispatcher::RegisterEventHandler(run.Handler());
    run.mPlayer->Feed(frame, shell);
    run.mFrame = frame + 1; // what arrives from here on arrives in the next frame
    if (frame == 8) qor::vyn::input::InputDispatcher::UnregisterEventHandler(run.Handler());
}

TEST_F(Program, AScriptsEventsArriveInTheInputQueueAfterTheirFrames)
{
    const std::string script = "2 key down ok\n"
                               "2 touch began 4 50 60\n"
                               "4 touch moved 4 52 61\n"
                               "4 key up ok\n"
                               "5 touch ended 4 52 61\n";
    std::vector<qorhockey::TScriptEvent> events;
    std::string error;
    ASSERT_TRUE(qorhockey::ReadInputScript(script.data(), script.size(), events, error)) << error;
    qorhockey::CInputScriptPlayer player(events);
    TScriptRun run;
    run.mPlayer = &player;
    CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
    shell.SetFrameHook(&OnScriptFrame, &run);
    ASSERT_EQ(headlesstest::RunHeadless(shell, 10, 192, 128), 0);
    EXPECT_EQ(player.GetFed(), 5u);
    using namespace qor::vyn::input;
    const struct {
        std::uint32_t frame;
        std::uint32_t type;
        std::uint32_t action; // key event or mouse action
    } want[] = {{3, eInputKeyboard, eKeyPressed},
                {3, eInputMouse, eMousePress},
                {5, eInputMouse, eMouseMove},
                {5, eInputKeyboard, eKeyReleased},
                {6, eInputMouse, eMouseRelease}};
    ASSERT_EQ(run.mSeen.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        const TInputEvent& e = run.mSeen[i].second;
        EXPECT_EQ(run.mSeen[i].first, want[i].frame);
        ASSERT_EQ(e.GetType(), want[i].type);
        if (want[i].type == eInputKeyboard) {
            EXPECT_EQ(e.AsKeyboard().mEvent, want[i].action);
            EXPECT_EQ(e.AsKeyboard().mKey, eKeyOk);
        } else {
            EXPECT_EQ(e.AsMouse().mAction, want[i].action);
        }
    }
}

// The loading module's host on the running game: it reads the current
// screen, translates through the language tables and raises actions on the
// game-state machine; the music it loads and the layer it moves need no
// more than a running application.
struct THostRun {
    std::string mState, mAfterPlay, mTranslated; // state names as interned: any letter case
};

void OnHostFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (frame != 2 || !app) return;
    auto& run = *static_cast<THostRun*>(user);
    qor::CAppLoaderHost host(*app);
    run.mState = host.GetCurrentStateName().c_str();
    run.mTranslated = host.Translate("language_name");
    host.MoveFirstLayerDown();
    host.LoadMusic(qor::CGameApp::HStrNS("cheering1"), 1);
    host.RaiseAction(qor::CGameApp::HStrNS("PLAY"));
    run.mAfterPlay = host.GetCurrentStateName().c_str();
}

TEST_F(Program, TheLoadersHostReachesTheRunningGame)
{
    THostRun run;
    CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
    shell.SetFrameHook(&OnHostFrame, &run);
    ASSERT_EQ(headlesstest::RunHeadless(shell, 3, 64, 48), 0);
    EXPECT_STRCASEEQ(run.mState.c_str(), "title");
    EXPECT_EQ(run.mTranslated, "English");
    EXPECT_STRCASEEQ(run.mAfterPlay.c_str(), "play");
}

// The title screen answers a script: a touch on its "PLAY" button, and a
// press of the key the screen maps to "OK", each lead from the title to the
// state "PLAY" leads to; a touch beside the buttons and a key the screen
// maps to nothing leave it where it is. Touches are in view points: the
// 192 x 128 frame is 96 x 64 points over the 960 x 640 layout, where
// "PLAY" spans x 200 to 440 and y 540 to 604.
struct TTitleRun {
    qorhockey::CInputScriptPlayer* mPlayer = nullptr;
    qor::vyn::time::CManualTimeSource* mClock = nullptr;
    std::vector<std::string> mStates; // after each frame
};

void OnTitleFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TTitleRun*>(user);
    run.mClock->AdvanceMili(kFrameMs);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    auto* states = app ? app->GetService<qor::CGameStates>() : nullptr;
    run.mStates.push_back(states ? states->GetCurrentStateName().c_str() : "");
    run.mPlayer->Feed(frame, shell);
}

TEST_F(Program, TheTitleScreenLeadsOnByATouchOnPlayOrTheOkKey)
{
    const struct {
        const char* what;
        const char* script; // at frame 8, when the buttons have risen into place
        const char* after;
    } cases[] = {
        {"a touch on PLAY", "8 touch began 0 32 57\n9 touch ended 0 32 57\n", "play"},
        {"the OK key", "8 key down ok\n9 key up ok\n", "play"},
        {"a touch beside the buttons", "8 touch began 0 48 30\n9 touch ended 0 48 30\n", "title"},
        {"a key the title maps to nothing", "8 key down right\n9 key up right\n", "title"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<qorhockey::TScriptEvent> events;
        std::string error;
        ASSERT_TRUE(qorhockey::ReadInputScript(c.script, std::strlen(c.script), events, error)) << error;
        qorhockey::CInputScriptPlayer player(events);
        qor::vyn::time::CManualTimeSource clock(1000000000ull);
        const qor::vyn::time::CScopedTimeSource useClock(clock);
        TTitleRun run;
        run.mPlayer = &player;
        run.mClock = &clock;
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnTitleFrame, &run);
        ASSERT_EQ(headlesstest::RunHeadless(shell, 12, 192, 128), 0);
        ASSERT_EQ(run.mStates.size(), 12u);
        EXPECT_STRCASEEQ(run.mStates[7].c_str(), "title") << "before the script's frame";
        EXPECT_STRCASEEQ(run.mStates.back().c_str(), c.after);
    }
}

// With one seed, one script and a fixed step, two runs draw the same last
// frame byte for byte; a script the program cannot read stops it with 2
// before anything runs, naming the line.
TEST_F(Program, TwoRunsWithOneSeedAndScriptDrawTheSameFrames)
{
    const std::string script = mSave + "input.txt";
    // The touch on "PLAY" (in view points) leaves the title screen.
    std::ofstream(script) << "# the title screen, touched on PLAY\n"
                             "8 touch began 0 32 57\n9 touch ended 0 32 57\n";
    auto run = [&](const std::string& png, bool scripted) {
        std::vector<std::string> args = {"--headless",      "--frames", "12",   "--step", "50", "--size",
                                         "192x128",         "--seed",   "4242", "--png",  png,  "--data",
                                         QOR_TEST_DATA_DIR, "--save",   mSave};
        if (scripted) args.insert(args.end(), {"--input", script});
        return RunProgram(args);
    };
    ASSERT_EQ(run(mSave + "a.png", true), 0);
    ASSERT_EQ(run(mSave + "b.png", true), 0);
    ASSERT_EQ(run(mSave + "c.png", false), 0);
    const std::string a = FileBytes(mSave + "a.png"), b = FileBytes(mSave + "b.png"), c = FileBytes(mSave + "c.png");
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b) << "two runs of one seed and script drew different frames";
    EXPECT_FALSE(a == c) << "the script changed nothing that was drawn";

    std::ofstream(script) << "3 key down ok\n2 key up ok\n";
    const std::string err = mSave + "err.txt";
    const std::string cmd = std::string("'") + QOR_TEST_PROGRAM + "' --headless --frames 2 --input '" + script +
                            "' --data '" QOR_TEST_DATA_DIR "' --save '" + mSave + "' >/dev/null 2>'" + err + "'";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    const std::string said = FileBytes(err);
    EXPECT_NE(said.find("line 2: a frame before"), std::string::npos) << said;
}

// A game that cannot read its data says so once and leaves with 1, before
// it draws anything.
TEST_F(Program, MissingOrUnreadableDataEndsTheProgramWithOne)
{
    struct TCase {
        const char* mWhat;
        std::string mConfig;  // empty: none written
        std::string mPackage; // header bytes for "game.pakh", empty: none written
        const char* mMessage;
    };
    const TCase cases[] = {
        {"no data folder", "", "", "the data folder"},
        {"no configuration", "", "", "appconfig_20.cfg"},
        {"a configuration that does not parse", "{ .Engine ", "", "appconfig_20.cfg"},
        {"a package that is not there", "{ .Pak { .File @\"game.pakh\" } }", "", "game.pakh"},
        {"a damaged package", "{ .Pak { .File @\"game.pakh\" } }", "not a package header", "game.pakh"},
        {"no screens", "{ }", "", "game.states"},
    };
    int n = 0;
    for (const TCase& c : cases) {
        const std::string data = mSave + "data" + std::to_string(n) + "/";
        if (n++ > 0) {
            ASSERT_EQ(std::system(("mkdir -p '" + data + "'").c_str()), 0);
            if (!c.mConfig.empty()) std::ofstream(data + "appconfig_20.cfg") << c.mConfig;
            if (!c.mPackage.empty()) std::ofstream(data + "game.pakh") << c.mPackage;
        }
        const std::string err = mSave + "err.txt";
        std::string cmd = std::string("'") + QOR_TEST_PROGRAM + "' --headless --frames 2 --size 32x16 --data '" + data +
                          "' --save '" + mSave + "' >/dev/null 2>'" + err + "'";
        const int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.mWhat;
        std::ifstream in(err);
        std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // File names are interned without letter case and print in the
        // spelling first interned: the game's id "Game" names "game.pakh".
        std::string lowered = said;
        for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(lowered.find(c.mMessage), std::string::npos) << c.mWhat << ": " << said;
    }
}

// A binary document at `path`, made from `text` by the engine's own text
// parser and writer.
bool WriteBinaryDocument(const std::string& text, const std::string& path)
{
    if (!qor::vyn::Init(nullptr)) return false;
    bool ok = false;
    {
        qor::res::CUnmanagedRes doc;
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        qor::vyn::CDynamicMemOutputStream bytes;
        ok = qor::res::CTextParser::Load(&in, doc) && qor::res::SaveResToMemory(bytes, doc);
        if (ok) {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.mData), static_cast<std::streamsize>(bytes.mSize));
            ok = static_cast<bool>(out);
        }
    }
    qor::vyn::End();
    return ok;
}

// Screens that hold no "start", and an application whose initialisation
// keeps failing (an engine configuration naming a render preset without a
// name), each end the program with 1 and a report before any frame, the
// initialisation having been tried three times in all, not for ever.
TEST_F(Program, ScreensWithoutStartAndAFailingInitialisationEndTheProgramWithOne)
{
    struct TCase {
        const char* mWhat;
        const char* mConfig;
        const char* mStates; // text of "game.states", null: none written
        const char* mMessage;
    };
    const TCase cases[] = {
        {"screens without start", "{ }", "{ .title { .Actions { .OK title } } }", "hold no state start"},
        {"an initialisation that keeps failing", "{ .Engine { .RenderPreset { .Shadows { .Type None } } } }", nullptr,
         "did not initialise in 3 passes"},
    };
    int n = 0;
    for (const TCase& c : cases) {
        const std::string data = mSave + "case" + std::to_string(n++) + "/";
        ASSERT_EQ(std::system(("mkdir -p '" + data + "'").c_str()), 0);
        std::ofstream(data + "appconfig_20.cfg") << c.mConfig;
        if (c.mStates) ASSERT_TRUE(WriteBinaryDocument(c.mStates, data + "game.states")) << c.mWhat;
        const std::string err = mSave + "err.txt";
        const std::string cmd = std::string("'") + QOR_TEST_PROGRAM + "' --headless --frames 2 --size 32x16 --data '" +
                                data + "' --save '" + mSave + "' >/dev/null 2>'" + err + "'";
        const int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.mWhat;
        const std::string said = FileBytes(err);
        EXPECT_NE(said.find(c.mMessage), std::string::npos) << c.mWhat << ": " << said;
    }
}

// A pass of the initialisation that fails is run again, up to three passes
// in all: an application that starts at pass 1, 2 or 3 is taken, one that
// fails every pass is refused after the third.
TEST(StartupPasses, AFailedInitialisationIsRetriedAtMostThreePassesInAll)
{
    struct TApp {
        int mFailing = 0; // passes that fail before one succeeds
        int mPasses = 0;
        bool mStarted = false;
        bool mInitialised = false;
        bool Init()
        {
            if (!mStarted) {
                mStarted = true;
                Initialize();
            }
            return mInitialised;
        }
        void Initialize() { mInitialised = ++mPasses > mFailing; }
    };
    const struct {
        int mFailing;
        bool mStarts;
        int mPasses;
    } cases[] = {{0, true, 1}, {1, true, 2}, {2, true, 3}, {3, false, 3}, {1000, false, 3}};
    for (const auto& c : cases) {
        TApp app;
        app.mFailing = c.mFailing;
        EXPECT_EQ(qorhockey::InitialiseInPasses(app), c.mStarts) << c.mFailing;
        EXPECT_EQ(app.mPasses, c.mPasses) << c.mFailing;
    }
}

// Parses `given` as the program's arguments; a refusal always gives a
// reason. The options borrow the argument texts, as they borrow the
// process's: `args` keeps them.
bool ParseArgs(std::vector<std::string>& args, std::vector<std::string> given, qorhockey::TOptions& out)
{
    args = std::move(given);
    args.insert(args.begin(), "qorhockey");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    const char* error = nullptr;
    const bool ok = qorhockey::ParseOptions(static_cast<int>(argv.size()), argv.data(), out, error);
    EXPECT_TRUE(ok || (error && *error));
    return ok;
}

TEST(ProgramOptions, BadOptionsAreRefusedAndGoodOnesRead)
{
    std::vector<std::string> args;
    auto parse = [&args](std::vector<std::string> given, qorhockey::TOptions& out) {
        return ParseArgs(args, std::move(given), out);
    };
    for (const auto& bad :
         std::vector<std::vector<std::string>>{{"--frames"},
                                               {"--frames", "0"},
                                               {"--frames", "-3"},
                                               {"--frames", "12abc"},
                                               {"--frames", "999999999999"},
                                               {"--size", "100"},
                                               {"--size", "10x10"},
                                               {"--size", "9000x100"},
                                               {"--size", "64x"},
                                               {"--png"},
                                               {"--data", ""},
                                               {"--step"},
                                               {"--step", "0"},
                                               {"--step", "1001"},
                                               {"--bogus"},
                                               {"--scene"},
                                               {"--scene", ""},
                                               {"--scene", "rink"},
                                               {"--scene", "Skater2"},
                                               {"--state"},
                                               {"--state", ""},
                                               {"--state", "../ui"},
                                               {"--state", "a b"},
                                               {"--png-frames"},
                                               {"--png", "a.png", "--png-frames", "0"},
                                               {"--png", "a.png", "--png-frames", "5,5"},
                                               {"--png", "a.png", "--png-frames", "9,3"},
                                               {"--png", "a.png", "--png-frames", "3,"},
                                               {"--png", "a.png", "--png-frames", "3;4"},
                                               {"--png", "a.png", "--png-frames", "1,2,3,4,5,6,7,8,9"},
                                               {"--png-frames", "3"},
                                               {"--png", "a.png", "--frames", "10", "--png-frames", "11"}}) {
        qorhockey::TOptions out;
        out.mFrames = 77;
        std::string line;
        for (const std::string& a : bad) line += " " + a;
        EXPECT_FALSE(parse(bad, out)) << line;
        EXPECT_EQ(out.mFrames, 77u) << "a refused command line changes nothing";
    }
    qorhockey::TOptions out;
    ASSERT_TRUE(parse({"--frames", "12", "--size", "64x48", "--headless", "--png", "a.png", "--save", "s", "--step",
                       "33", "--scene", "skater", "--state", "widgets", "--png-frames", "3,12", "--draw-written"},
                      out));
    ASSERT_EQ(out.mPngFrameCount, 2);
    EXPECT_EQ(out.mPngFrames[0], 3u);
    EXPECT_EQ(out.mPngFrames[1], 12u);
    EXPECT_STREQ(out.mScene, "skater");
    EXPECT_STREQ(out.mState, "widgets");
    EXPECT_EQ(out.mFrames, 12u);
    EXPECT_EQ(out.mWidth, 64);
    EXPECT_EQ(out.mHeight, 48);
    EXPECT_TRUE(out.mHeadless);
    EXPECT_STREQ(out.mPng, "a.png");
    EXPECT_STREQ(out.mSaveDir, "s");
    EXPECT_EQ(out.mDataDir, nullptr);
    EXPECT_EQ(out.mStepMs, 33u);
    EXPECT_TRUE(out.mDrawWritten);
    qorhockey::TOptions real;
    ASSERT_TRUE(parse({"--headless"}, real));
    EXPECT_FALSE(real.mDrawWritten) << "without --draw-written every frame is drawn";
    EXPECT_EQ(real.mStepMs, 0u) << "without --step the clock is the real one";
    EXPECT_EQ(real.mScene, nullptr) << "without --scene the game's screens show";
    // An unknown scene is refused with the names of the scenes there are.
    char arg0[] = "qorhockey", option[] = "--scene", name[] = "rink";
    char* argv[] = {arg0, option, name};
    const char* error = nullptr;
    EXPECT_FALSE(qorhockey::ParseOptions(3, argv, real, error));
    EXPECT_NE(std::string(error ? error : "").find("skater"), std::string::npos) << error;
}

// A listed frame's picture is named after the last frame's: the frame
// number before the extension of the file name, never of a folder.
TEST(ProgramOptions, AListedFramesPictureTakesTheLastFramesNameWithItsNumber)
{
    const struct {
        const char* png;
        const char* named;
    } cases[] = {{"out/shot.png", "out/shot-60.png"},
                 {"shot", "shot-60"},
                 {"a.dir/shot", "a.dir/shot-60"},
                 {"out/.png", "out/.png-60"},
                 {"/tmp/x.y.png", "/tmp/x.y-60.png"}};
    for (const auto& c : cases) EXPECT_EQ(qorhockey::FramePngPath(c.png, 60), c.named) << c.png;
}

TEST(ProgramOptions, DebugContentNamesStayInsideTheDataAndReachTheApplication)
{
    std::vector<std::string> args;
    for (const char* option : {"--debug-mesh", "--debug-anim", "--debug-state-machine"}) {
        for (const char* bad : {"", "../x.grp", "a/../../x", "/etc/passwd", "a//b", "a/", "Skater.grp", "a b"}) {
            qorhockey::TOptions out;
            EXPECT_FALSE(ParseArgs(args, {option, bad}, out)) << option << " " << bad;
        }
        qorhockey::TOptions out;
        EXPECT_FALSE(ParseArgs(args, {option}, out)) << option;
    }
    qorhockey::TOptions out;
    ASSERT_TRUE(ParseArgs(args,
                          {"--debug-mesh", "skater/skater.vis", "--debug-state-machine", "skater/skater.qbundle",
                           "--debug-anim", "clip.anm"},
                          out));
    EXPECT_STREQ(out.mDebugMesh, "skater/skater.vis");
    EXPECT_STREQ(out.mDebugAnim, "clip.anm");
    EXPECT_STREQ(out.mDebugStateMachine, "skater/skater.qbundle");

    // The module reads them as the application's "mesh", "anim" and
    // "state_machine" parameters; absent ones are not handed over.
    qorhockey::TOptions some;
    some.mDebugMesh = "skater/skater.vis";
    qorhockey::SetDebugContentParams(some);
    qor::vyn::CAppParams params;
    int count = 0;
    char** argv = nullptr;
    qor::sal::app::GetMainParams(&count, &argv);
    ASSERT_TRUE(params.Init(count, argv));
    char value[64] = "";
    EXPECT_TRUE(params.GetByName_Str("mesh", value, sizeof(value), ""));
    EXPECT_STREQ(value, "skater/skater.vis");
    EXPECT_FALSE(params.GetExists("anim"));
    EXPECT_FALSE(params.GetExists("state_machine"));
    qorhockey::SetDebugContentParams(qorhockey::TOptions());
    qor::sal::app::GetMainParams(&count, &argv);
    EXPECT_EQ(count, 1);
}

TEST(ProgramOptions, RemoteDebuggingIsOffUnlessAskedAndItsPortAndAddressAreChecked)
{
    std::vector<std::string> args;
    auto parse = [&args](std::vector<std::string> given, qorhockey::TOptions& out) {
        return ParseArgs(args, std::move(given), out);
    };
    for (const auto& bad : std::vector<std::vector<std::string>>{{"--debug-port"},
                                                                 {"--debug-port", "65536"},
                                                                 {"--debug-port", "-1"},
                                                                 {"--debug-port", "80x"},
                                                                 {"--debug-listen"},
                                                                 {"--debug-listen", ""},
                                                                 {"--debug-listen", "localhost"},
                                                                 {"--debug-listen", "127.0.0.1; rm"},
                                                                 {"--debug-listen", "300.1.1.1"}}) {
        qorhockey::TOptions out;
        EXPECT_FALSE(parse(bad, out)) << bad[0] << (bad.size() > 1 ? " " + bad[1] : "");
    }
    qorhockey::TOptions none;
    ASSERT_TRUE(parse({"--headless"}, none));
    EXPECT_FALSE(none.mRemoteDebug);
    EXPECT_EQ(none.mDebugPort, -1);
    EXPECT_EQ(none.mDebugListen, nullptr);
    for (const char* address : {"127.0.0.1", "::1", "192.168.1.20"}) {
        qorhockey::TOptions out;
        ASSERT_TRUE(parse({"--remote-debug", "--debug-port", "0", "--debug-listen", address}, out)) << address;
        EXPECT_TRUE(out.mRemoteDebug);
        EXPECT_EQ(out.mDebugPort, 0);
        EXPECT_STREQ(out.mDebugListen, address);
    }
}

TEST(ProgramOptions, SeedInputAndWaveAreReadAndChecked)
{
    std::vector<std::string> args;
    auto parse = [&args](std::vector<std::string> given, qorhockey::TOptions& out) {
        return ParseArgs(args, std::move(given), out);
    };
    for (const auto& bad : std::vector<std::vector<std::string>>{{"--seed"},
                                                                 {"--seed", "0"},
                                                                 {"--seed", "2147483647"},
                                                                 {"--seed", "-4"},
                                                                 {"--seed", "12x"},
                                                                 {"--input"},
                                                                 {"--input", ""},
                                                                 {"--wave"},
                                                                 {"--wave", ""},
                                                                 {"--wave", "Sample.wave"},
                                                                 {"--wave", "../secret"},
                                                                 {"--wave", "waves/sample"},
                                                                 {"--wave", ".hidden"},
                                                                 {"--wave", "a..b"},
                                                                 {"--wave", "sp ace"},
                                                                 {"--wave", std::string(65, 'w')}}) {
        qorhockey::TOptions out;
        EXPECT_FALSE(parse(bad, out)) << bad[0] << (bad.size() > 1 ? " " + bad[1] : "");
        EXPECT_EQ(out.mSeed, 0u);
        EXPECT_EQ(out.mWave, nullptr);
    }
    qorhockey::TOptions out;
    ASSERT_TRUE(parse({"--seed", "2147483646", "--input", "play.txt", "--wave", "sample.wave", "--step", "50"}, out));
    EXPECT_EQ(out.mSeed, 2147483646u);
    EXPECT_STREQ(out.mInput, "play.txt");
    EXPECT_STREQ(out.mWave, "sample.wave");
    EXPECT_EQ(out.mStepMs, 50u);
    ASSERT_TRUE(parse({"--wave", std::string(64, 'w')}, out));
    qorhockey::TOptions none;
    ASSERT_TRUE(parse({}, none));
    EXPECT_EQ(none.mSeed, 0u) << "no seed given";
    EXPECT_EQ(none.mInput, nullptr);
}

TEST(ProgramOptions, DebugDrawNamesLayersAndRefusesOthers)
{
    std::vector<std::string> args;
    auto parse = [&args](std::vector<std::string> given, qorhockey::TOptions& out) {
        return ParseArgs(args, std::move(given), out);
    };
    for (const auto& bad : std::vector<std::vector<std::string>>{{"--debug-draw"},
                                                                 {"--debug-draw", ""},
                                                                 {"--debug-draw", "rink,"},
                                                                 {"--debug-draw", ",rink"},
                                                                 {"--debug-draw", "rink,,skaters"},
                                                                 {"--debug-draw", "Rink"},
                                                                 {"--debug-draw", "rinks"},
                                                                 {"--debug-draw", "rink skaters"}}) {
        qorhockey::TOptions out;
        EXPECT_FALSE(parse(bad, out)) << (bad.size() > 1 ? bad[1] : "(none)");
        EXPECT_EQ(out.mDebugDraw, 0u);
    }
    qorhockey::TOptions out;
    ASSERT_TRUE(parse({"--debug-draw", "rink,skaters,cameras,labels"}, out));
    EXPECT_EQ(out.mDebugDraw,
              qor::DebugLayerBit(qor::EDebugLayer::Rink) | qor::DebugLayerBit(qor::EDebugLayer::Skaters) |
                  qor::DebugLayerBit(qor::EDebugLayer::Cameras) | qor::DebugLayerBit(qor::EDebugLayer::Labels));
    ASSERT_TRUE(parse({"--debug-draw", "volumes,controls,shadows,rink,skaters,cameras,labels"}, out));
    EXPECT_EQ(out.mDebugDraw, (1u << std::uint32_t(qor::EDebugLayer::Count)) - 1u);
    qorhockey::TOptions none;
    ASSERT_TRUE(parse({}, none));
    EXPECT_EQ(none.mDebugDraw, 0u) << "off by default";
    // Every layer has its own colour.
    for (std::uint32_t a = 0; a < std::uint32_t(qor::EDebugLayer::Count); ++a)
        for (std::uint32_t b = a + 1; b < std::uint32_t(qor::EDebugLayer::Count); ++b)
            EXPECT_FALSE(qor::DebugLayerInfo(qor::EDebugLayer(a)).mColour ==
                         qor::DebugLayerInfo(qor::EDebugLayer(b)).mColour)
                << a << " " << b;
}

// The program's seed and wave reach play's context: its generator starts
// on the seed's sequence (the default seed without one) and the wave name is
// kept for the loader.
void TakeContext(void* user, std::uint32_t frame, qor::sal::app::sdl::CSdlShell& shell)
{
    auto& out = *static_cast<std::pair<std::string, int>*>(user);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    qor::CBrevinarGame* game = app ? headlesstest::Game(*app) : nullptr;
    if (frame != 1 || !game) return;
    out.first = game->Context().mWave;
    out.second = game->Context().Draw();
}

TEST_F(Program, TheSeedStartsPlaysGeneratorAndTheWaveIsKept)
{
    const auto run = [](std::vector<std::string> args) {
        std::pair<std::string, int> out{"-", -1};
        qor::sal::app::sdl::CSdlShell shell(&qor::vyn::app::IApplication::Create,
                                            &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&TakeContext, &out);
        EXPECT_EQ(headlesstest::RunHeadless(shell, 2, 64, 48, std::move(args)), 0);
        return out;
    };
    const auto seeded = run({"--seed", "4242", "--wave", "sample.wave"});
    EXPECT_EQ(seeded.first, "sample.wave");
    const auto again = run({"--seed", "4242", "--wave", "sample.wave"});
    EXPECT_EQ(again.second, seeded.second) << "one seed, one sequence";
    const auto other = run({"--seed", "4243"});
    EXPECT_EQ(other.first, "");
    EXPECT_NE(other.second, seeded.second) << "another seed, another sequence";
}

// So is a state "game.states" does not hold.
TEST_F(Program, AStateTheTableDoesNotHoldIsABadOption)
{
    const std::string err = mSave + "err.txt";
    const std::string cmd = std::string("'") + QOR_TEST_PROGRAM +
                            "' --headless --frames 2 --size 32x16 --state nosuch "
                            "--data '" +
                            QOR_TEST_DATA_DIR + "' --save '" + mSave + "' >/dev/null 2>'" + err + "'";
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
    EXPECT_NE(FileBytes(err).find("--state: game.states holds no state nosuch"), std::string::npos) << FileBytes(err);
}

// A wave the data does not hold is a bad option too: the program leaves with
// 2 before any frame, naming the waves there are, whether the data is a
// package or a plain folder.
TEST_F(Program, AWaveTheDataDoesNotHoldIsABadOption)
{
    const std::string err = mSave + "err.txt";
    const auto run = [&](const std::string& data, const std::string& wave) {
        const std::string cmd = std::string("'") + QOR_TEST_PROGRAM + "' --headless --frames 2 --size 32x16 --wave '" +
                                wave + "' --data '" + data + "' --save '" + mSave + "' >/dev/null 2>'" + err + "'";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run(QOR_TEST_DATA_DIR, "nosuch.wave"), 2);
    std::string said = FileBytes(err);
    for (const char* named : {"nosuch.wave", "sample.wave", "short.wave", "goal.wave"})
        EXPECT_NE(said.find(named), std::string::npos) << named << ": " << said;

    const std::string plain = mSave + "plain/";
    ASSERT_EQ(std::system(("mkdir -p '" + plain + "waves'").c_str()), 0);
    std::ofstream(plain + "appconfig_20.cfg") << "{ .AppName \"plain\" }";
    std::ofstream(plain + "waves/one.wave") << "{ }";
    EXPECT_EQ(run(plain, "two.wave"), 2);
    said = FileBytes(err);
    EXPECT_NE(said.find("one.wave"), std::string::npos) << said;
}

TEST(ProgramOptions, TheProgramLeavesWithTwoOnABadOptionAndZeroForHelp)
{
    EXPECT_EQ(RunProgram({"--frames", "x"}), 2);
    EXPECT_EQ(RunProgram({"--help"}), 0);
}

} // namespace

} // namespace program_test
