// The start-up's order, read back from the running game and over recording
// fakes: the module table's ids and names, the services' and providers'
// order, the focus flag on a loss and a return, the lighting lookup
// texture's texels, and the exit's steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "Startup/FocusHook.h"
#include "Startup/GameExit.h"
#include "Startup/LightingLookup.h"
#include "dtl/refcount.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/base/TextureBase.h"
#include "vyn/ptable/CPropType.h"
#include "game/BrevinarGame.h"
#include "game/PlayContext.h"
#include "game/entities/ScorePatch.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/IGameDataProvider.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/TelephonyService.h"
#include "headless_fixture.h"
#include "sal/app/AppViews.h"
#include "sal/app/sdl/SdlShell.h"
#include "vyn/app/IApplication.h"
#include "vyn/mem/memory.h"
#include "vyn/vyn.h"

namespace {

using qor::sal::app::sdl::CSdlShell;
using HStr = qor::CGameApp::HStrNS;

// What a run shows of its start-up at its first frame, and of the game
// module's focus flag before and after the focus goes.
struct TStartSeen {
    std::vector<std::string> mModules;  // by id
    std::vector<std::string> mServices; // in registration order
    std::vector<std::string> mProviders;
    std::vector<int> mEnabled; // ids enabled at the first frame
    bool mLookupPublished = false;
    unsigned mPatchTextures = 0; // the score patches' shared textures loaded
    bool mHadEngine = false;
    bool mFlagBefore = true;
    bool mFlagAfterLoss = false;
    bool mTurnReachedGame = false; // the platform's turn hook reached this application's game module
};

void OnStartFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& seen = *static_cast<TStartSeen*>(user);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (!app) return;
    qor::CGameModuleManager* modules = app->GetModuleManager();
    qor::CBrevinarGame* game = headlesstest::Game(*app);
    if (frame == 1) {
        for (std::uint32_t id = 0; modules && id < modules->GetEntryCount(); ++id) {
            const qor::IGameModule* module = modules->GetGameModule(static_cast<int>(id));
            seen.mModules.emplace_back(module ? module->GetName().c_str() : "");
            if (modules->GetModuleState(static_cast<int>(id)) == qor::CGameModuleManager::eEnabled)
                seen.mEnabled.push_back(static_cast<int>(id));
        }
        for (unsigned i = 0; i < app->GetServiceCount(); ++i)
            seen.mServices.emplace_back(app->GetServiceAt(i)->GetName().c_str());
        if (const qor::gui::CGameDataManager* data = app->GetGameDataManager())
            for (std::uint32_t i = 0; i < data->GetProviderCount(); ++i)
                seen.mProviders.emplace_back(headlesstest::Lower(data->GetProviderAt(i).mId.c_str()));
        qor::CEngine* engine = app->GetEngine();
        qor::gal::CRenderManager* rm =
            engine && engine->GetRenderAPI() ? engine->GetRenderAPI()->GetRenderManager() : nullptr;
        seen.mHadEngine = rm != nullptr;
        if (rm) {
            using TTexRef = qor::dtl::CRefPtrConst<qor::gal::CTextureBase>;
            const qor::galGlobal global =
                rm->FindGlobal(qor::CPropDef(HStr(qorhockey::kLightingLookupName), qor::PropTypeOf<TTexRef>()));
            const TTexRef* slot = global.IsValid()
                                      ? rm->GetGlobals().GetValueAs<TTexRef>(static_cast<std::uint32_t>(global.mSlot))
                                      : nullptr;
            seen.mLookupPublished = slot && *slot;
        }
        for (const qor::galTexture& t : qor::CScorePatch::SharedTextures().mTextures)
            seen.mPatchTextures += t.IsEmpty() ? 0u : 1u;
        seen.mFlagBefore = game && game->HasFocusChanged();
        if (game && qor::sal::iPhone::OnDeviceReoriented) {
            qor::sal::iPhone::OnDeviceReoriented(true);
            seen.mTurnReachedGame = game->Context().mDisplayOrientation == 0;
            qor::sal::iPhone::OnDeviceReoriented(false); // as it starts again
        }
        shell.LoseFocus();
    } else if (frame == 3) {
        // The service reads the system's events in the frames after the loss.
        seen.mFlagAfterLoss = game && game->HasFocusChanged();
        shell.GainFocus();
    }
}

using StartupOrder = headlesstest::CHeadlessGameTest;

// The module table by id (the graphics debug module the application adds
// holds 0), the services from the character state machines on in their
// order, the providers the start-up registers, the controller the only
// module it enabled itself beside the ones "start" enables, the lighting
// lookup published, and the game module told of a focus loss.
TEST_F(StartupOrder, TheModulesServicesAndProvidersStandInTheirPlaces)
{
    TStartSeen seen;
    CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
    shell.SetFrameHook(&OnStartFrame, &seen);
    ASSERT_EQ(headlesstest::RunHeadless(shell, 4, 64, 32), 0);

    const char* const modules[] = {
        "",
        "Game",
        "GameLoader",
        "ChallengeMenu",
        "AchievementsMenu",
        "GameModesMenu",
        "MainMenu",
        "GamePreviewMenu",
        "TitleMenu",
        "ChallengeSkates",
        "HelpMenu",
        "ContinueGameModes",
        "WaveStats",
        "CStuffToBeSentManager",
        "ChallengeStats",
        "OnlineMenu",
        "ChallengePopUp",
        "DummyModule",
        "PopUpModule",
        "SettingsMenu",
        "FacebookModule",
        "Customizer",
        "ComunityTestModule",
    };
    ASSERT_GT(seen.mModules.size(), 22u);
    for (std::size_t id = 1; id < sizeof modules / sizeof modules[0]; ++id)
        EXPECT_EQ(headlesstest::Lower(seen.mModules[id].c_str()), headlesstest::Lower(modules[id])) << "id " << id;
    // The controller (22) is enabled whatever the state; the title's states
    // enable only their own screens.
    EXPECT_NE(std::find(seen.mEnabled.begin(), seen.mEnabled.end(), 22), seen.mEnabled.end());

    const char* const services[] = {
        "StateMachineSrv", "CVrelDebugCommands", "GameStates",   "CTranslate",    "CSettings",       "CFormat",
        "SceneManager",    "CZFGameModes",       "Achievements", "CSoundManager", "TelephonyService"};
    std::size_t first = 0;
    while (first < seen.mServices.size() && seen.mServices[first] != "StateMachineSrv") ++first;
    ASSERT_LE(first + std::size(services), seen.mServices.size()) << "the start-up's services follow the application's";
    for (std::size_t i = 0; i < std::size(services); ++i)
        EXPECT_EQ(headlesstest::Lower(seen.mServices[first + i].c_str()), headlesstest::Lower(services[i])) << i;
    // The application ends its services in order: the hook object goes
    // before the service that calls it.
    const auto at = [&seen](const char* name) { return std::find(seen.mServices.begin(), seen.mServices.end(), name); };
    EXPECT_LT(at("FocusHook"), at("TelephonyService"));

    for (const char* provider : {"option", "gamemodes", "stufftobesentmanager", "community"})
        EXPECT_NE(std::find(seen.mProviders.begin(), seen.mProviders.end(), provider), seen.mProviders.end())
            << provider;

    EXPECT_FALSE(seen.mFlagBefore);
    EXPECT_TRUE(seen.mFlagAfterLoss) << "the focus loss reached the game module";
    EXPECT_TRUE(seen.mTurnReachedGame);
    EXPECT_FALSE(qor::sal::iPhone::OnDeviceReoriented) << "the application's end took its turn hook back";
    // The exit released the score patches' textures, which the start-up
    // loaded for every wave: nothing holds them past the graphics.
    for (const qor::galTexture& t : qor::CScorePatch::SharedTextures().mTextures) EXPECT_TRUE(t.IsEmpty());
    if (!seen.mHadEngine) GTEST_SKIP() << "no graphics device: no lookup texture to publish";
    EXPECT_TRUE(seen.mLookupPublished);
    EXPECT_EQ(seen.mPatchTextures, 3u) << "red, yellow and blue, loaded before play";
}

class StartupFocus : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qor::vyn::Init(nullptr)); }
    void TearDown() override { qor::vyn::End(); }
};

// A module of another type, named like the game module.
class CNamedLikeTheGame final : public qor::CGameModule<CNamedLikeTheGame> {
public:
    void OnEnter() override {}
    void OnLeave() override {}
    void Update(const qor::TStepRecord&) override {}
    bool OnKeyboardEvent(const qor::vyn::input::TKeyboardEvent&) override { return false; }
    bool OnMouseEvent(const qor::vyn::input::TMouseEvent&) override { return false; }
    bool OnAccelerometerEvent(const qor::vyn::input::TAccelerometerEvent&) override { return false; }
    HStrNS GetName() const override { return HStrNS("Game"); }
};

// Each focus change (the service calls the hook on a loss and on a return)
// sets the flag of the game module found by its type; nothing for a removed
// one, nor for a module of another type that only bears its name.
TEST_F(StartupFocus, AChangeSetsTheFlagOfTheRegisteredGameModuleOnly)
{
    enum class EGame { Registered, Removed, None };
    const struct {
        EGame mGame;
        bool mFlagged;
    } cases[] = {{EGame::Registered, true}, {EGame::Removed, false}, {EGame::None, false}};
    for (const auto& c : cases) {
        qor::CGameModuleManager modules;
        (void)modules.AddGameModule(qor::vyn::mem::New<CNamedLikeTheGame>());
        auto* game = c.mGame == EGame::None ? nullptr : qor::vyn::mem::New<qor::CBrevinarGame>();
        const int id = game ? modules.AddGameModule(game) : qor::CGameModuleManager::kInvalidId;
        if (c.mGame == EGame::Removed) modules.RemoveGameModule(id);
        qorhockey::OnFocusChanged(&modules); // the loss
        qorhockey::OnFocusChanged(&modules); // the return
        if (game) EXPECT_EQ(game->HasFocusChanged(), c.mFlagged) << static_cast<int>(c.mGame);
        // The manager owns what it holds; a removed module is its remover's.
        if (c.mGame == EGame::Removed) qor::vyn::mem::Delete(game);
    }
    qorhockey::OnFocusChanged(nullptr); // no manager: nothing
}

// Another service registered under the system-event service's name.
class CNamedLikeTheTelephony final : public qor::CAppService<CNamedLikeTheTelephony> {
public:
    HStrNS GetName() const override { return HStrNS("TelephonyService"); }
};

// The hook goes to the system-event service only: a service of another
// type under its name is left alone (written through as a system-event
// service, it would be overrun), and without one nothing is registered.
TEST_F(StartupFocus, TheHookGoesOnlyToTheSystemEventService)
{
    qor::CTelephonyService telephony(nullptr, nullptr);
    qorhockey::CFocusHook hook(nullptr);
    auto* impostor = qor::vyn::mem::New<CNamedLikeTheTelephony>();
    EXPECT_FALSE(hook.HookFocus(impostor));
    qor::vyn::mem::Delete(impostor);
    EXPECT_FALSE(hook.HookFocus(nullptr));
    EXPECT_TRUE(hook.HookFocus(&telephony));
    EXPECT_EQ(telephony.ProcessCallbacks(qor::sal::eEventFocus), 1) << "the focus event calls the hook";
    EXPECT_EQ(telephony.ProcessCallbacks(qor::sal::eEventChangeResolution), 0) << "and only that event";
    EXPECT_TRUE(hook.HookFocus(&telephony));
    EXPECT_EQ(telephony.ProcessCallbacks(qor::sal::eEventFocus), 1) << "hooked again, it is called once";
}

// A game module in its own manager, as each application has one.
struct TGameInManager {
    TGameInManager() { (void)mModules.AddGameModule(mGame); }
    qor::CGameModuleManager mModules;
    qor::CBrevinarGame* mGame = qor::vyn::mem::New<qor::CBrevinarGame>(); // the manager's
};

// Each hook object reaches the manager it was made with: of two, the focus
// event of one service and a turn of the device change only the game module
// of the hook that is registered there.
TEST_F(StartupFocus, TheHooksReachTheManagerTheyWereGiven)
{
    TGameInManager first;
    TGameInManager second;
    qor::CTelephonyService firstService(nullptr, nullptr);
    qor::CTelephonyService secondService(nullptr, nullptr);
    qorhockey::CFocusHook firstHook(&first.mModules);
    auto* secondHook = qor::vyn::mem::New<qorhockey::CFocusHook>(&second.mModules);
    ASSERT_TRUE(firstHook.HookFocus(&firstService));
    ASSERT_TRUE(secondHook->HookFocus(&secondService));

    EXPECT_EQ(secondService.ProcessCallbacks(qor::sal::eEventFocus), 1);
    EXPECT_FALSE(first.mGame->HasFocusChanged());
    EXPECT_TRUE(second.mGame->HasFocusChanged());
    EXPECT_EQ(firstService.ProcessCallbacks(qor::sal::eEventFocus), 1);
    EXPECT_TRUE(first.mGame->HasFocusChanged());

    firstHook.HookOrientation();
    qor::sal::iPhone::OnDeviceReoriented(true);
    EXPECT_EQ(first.mGame->Context().mDisplayOrientation, 0);
    EXPECT_EQ(second.mGame->Context().mDisplayOrientation, 1) << "as the device starts";
    secondHook->HookOrientation(); // in place of the first
    qor::sal::iPhone::OnDeviceReoriented(true);
    EXPECT_EQ(second.mGame->Context().mDisplayOrientation, 0);
    qor::sal::iPhone::OnDeviceReoriented(false);
    EXPECT_EQ(first.mGame->Context().mDisplayOrientation, 0) << "no longer told";

    // Hooked to another service, it leaves the first one.
    ASSERT_TRUE(firstHook.HookFocus(&secondService));
    EXPECT_EQ(firstService.ProcessCallbacks(qor::sal::eEventFocus), 0);
    EXPECT_EQ(secondService.ProcessCallbacks(qor::sal::eEventFocus), 2);

    // An older hook's end leaves the turn hook that replaced it.
    firstHook.Unhook();
    EXPECT_EQ(secondService.ProcessCallbacks(qor::sal::eEventFocus), 1);
    ASSERT_TRUE(qor::sal::iPhone::OnDeviceReoriented);
    qor::sal::iPhone::OnDeviceReoriented(false);
    EXPECT_EQ(second.mGame->Context().mDisplayOrientation, 1);
    qor::vyn::mem::Delete(secondHook);
}

// Once the hook object is gone, the service's focus event and a turn of the
// device call nothing (a hook left behind would run on freed memory).
TEST_F(StartupFocus, OnceTheHookIsGoneTheEventsCallNothing)
{
    TGameInManager game;
    qor::CTelephonyService telephony(nullptr, nullptr);
    auto* hook = qor::vyn::mem::New<qorhockey::CFocusHook>(&game.mModules);
    ASSERT_TRUE(hook->HookFocus(&telephony));
    hook->HookOrientation();
    qor::vyn::mem::Delete(hook);
    EXPECT_EQ(telephony.ProcessCallbacks(qor::sal::eEventFocus), 0);
    EXPECT_FALSE(qor::sal::iPhone::OnDeviceReoriented);
    EXPECT_FALSE(game.mGame->HasFocusChanged());
}

// A turn of the device reaches the game module found by its type: play's
// context keeps it for the input managers of later loads, turned back it
// is the starting landscape again; without a game module nothing happens.
TEST_F(StartupFocus, ATurnOfTheDeviceIsKeptForPlaysInput)
{
    qor::CGameModuleManager modules;
    (void)modules.AddGameModule(qor::vyn::mem::New<CNamedLikeTheGame>());
    qorhockey::OnDisplayOrientationChanged(&modules, true); // no game module: nothing
    auto* game = qor::vyn::mem::New<qor::CBrevinarGame>();
    (void)modules.AddGameModule(game);
    EXPECT_EQ(game->Context().mDisplayOrientation, 1) << "as the device starts";
    const struct {
        bool mRight;
        int mOrientation;
    } turns[] = {{true, 0}, {true, 0}, {false, 1}, {true, 0}};
    for (const auto& t : turns) {
        qorhockey::OnDisplayOrientationChanged(&modules, t.mRight);
        EXPECT_EQ(game->Context().mDisplayOrientation, t.mOrientation) << t.mRight;
    }
    qorhockey::OnDisplayOrientationChanged(nullptr, false);
}

// Red is the column, green the row's sixteenth power scaled to a byte and
// cut, blue always 0; rows are 768 bytes, row 0 first.
TEST(StartupLighting, TheLookupTexelsFollowTheColumnAndTheRowsSixteenthPower)
{
    std::vector<unsigned char> texels(qorhockey::kLightingLookupBytes, 0xAB);
    qorhockey::FillLightingLookup(texels.data());
    const struct {
        unsigned mRow;
        unsigned char mGreen;
    } rows[] = {{0, 0}, {100, 0}, {180, 0}, {181, 1}, {251, 198}, {253, 224}, {254, 239}, {255, 255}};
    for (const auto& r : rows)
        for (unsigned x : {0u, 1u, 128u, 255u}) {
            const unsigned char* t = &texels[(r.mRow * 256u + x) * 3u];
            EXPECT_EQ(t[0], x) << r.mRow << "," << x;
            EXPECT_EQ(t[1], r.mGreen) << r.mRow << "," << x;
        }
    for (std::size_t i = 0; i < texels.size(); i += 3) {
        ASSERT_EQ(texels[i + 2], 0) << "blue at texel " << i / 3;
        ASSERT_EQ(texels[i], (i / 3) % 256) << "red at texel " << i / 3;
    }
}

// Records the exit's steps, and what had shut down when the save ran.
class CRecordingExit final : public qorhockey::IGameExit {
public:
    void SaveGameData() override
    {
        mSteps.emplace_back("save");
        mSavedWhileRunning = mSteps.size() == 1;
    }
    void UnloadPatchTextures() override { mSteps.emplace_back("patch textures"); }
    void EndAnalytics() override { mSteps.emplace_back("analytics"); }
    void EndOutbox() override { mSteps.emplace_back("outbox"); }
    void EndControlMetrics() override { mSteps.emplace_back("metrics"); }
    void ShutdownContacts() override { mSteps.emplace_back("contacts"); }
    void ShutdownSocial() override { mSteps.emplace_back("social"); }
    std::vector<std::string> mSteps;
    bool mSavedWhileRunning = false;
};

TEST(StartupExit, SavesWhileEverythingRunsThenEndsInItsOrder)
{
    CRecordingExit exit;
    qorhockey::RunGameExit(exit);
    EXPECT_EQ(exit.mSteps, (std::vector<std::string>{"save", "patch textures", "analytics", "outbox", "metrics",
                                                     "contacts", "social"}));
    EXPECT_TRUE(exit.mSavedWhileRunning);
    qorhockey::OnExitCallback(nullptr); // no application: nothing
}

} // namespace
