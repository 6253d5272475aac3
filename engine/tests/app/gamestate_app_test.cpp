// The game-state machine inside a running application: "game.states" is a
// binary document in the data folder, loaded through the resource manager;
// the application's frames drive the clock and the modules, and a touch
// sent to the input dispatcher reaches a module that turns it into an
// action.
#include <fstream>

#include "../files/TempFolder.h"
#include "gamestate_fixture.h"
#include "gut/app/GameApp.h"
#include "res/CQDFFactory.h"
#include "res/CResFactory.h"
#include "res/CResManager.h"
#include "sal/platform/Folders.h"
#include "vyn/input/InputDispatcher.h"

namespace gstest {
namespace {

using qor::CGameModuleManager;
using qor::CGameStates;

// A module that hands ended touches to the game states of its application,
// as screens do.
class CTouchModule : public CTestModule {
public:
    CTouchModule(qor::CGameApp& app, const char* name, TLog* log) : CTestModule(name, log), mApp(app) {}
    bool OnMouseEvent(const qor::vyn::input::TMouseEvent& event) override
    {
        Note("mouse");
        auto* states = mApp.GetService<CGameStates>();
        return states && CGameStates::DefaultMouseEvent(*states, event);
    }

private:
    qor::CGameApp& mApp;
};

class GameStatesAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mData.Ok() && mSave.Ok());
        EXPECT_TRUE(qor::sal::SetAppReadPath(mData.Path().c_str()));
        EXPECT_TRUE(qor::sal::SetAppWritePath(mSave.Path().c_str()));
    }
    void TearDown() override
    {
        if (mApp) mApp->End();
        EXPECT_TRUE(qor::sal::SetAppReadPath(nullptr));
        EXPECT_TRUE(qor::sal::SetAppWritePath(nullptr));
    }

    // One display frame of `ms` milliseconds.
    void Frames(unsigned int ms)
    {
        for (unsigned int done = 0; done < ms; done += 50) {
            mClock.AdvanceMili(50);
            mApp->Update();
        }
    }

    qor::vyn::time::CManualTimeSource mClock;
    qor::vyn::time::CScopedTimeSource mClockScope{mClock};
    CTempFolder mData, mSave;
    qor::CGameApp* mApp = nullptr;
    TLog mLog;
};

TEST_F(GameStatesAppTest, TheStatesDocumentDrivesTheModules)
{
    // The document as the data tools build it, under the data folder.
    const std::vector<unsigned char> bytes =
        BuildBinary("{ .start { .Modules [ Title ] .Actions { .1 play } } "
                    "  .play { .Modules [ Game Title ] .Actions { .ANYKEY over } } "
                    "  .over { .mode popup .Modules [ Game ] } }");
    std::ofstream(mData / "game.states", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    mApp = qor::vyn::mem::New<qor::CGameApp>();
    ASSERT_NE(mApp, nullptr);
    ASSERT_TRUE(mApp->Init());
    CGameModuleManager& modules = *mApp->GetModuleManager();
    CTestModule* game = qor::vyn::mem::New<CTestModule>("Game", &mLog);
    CTestModule* title = qor::vyn::mem::New<CTouchModule>(*mApp, "Title", &mLog);
    modules.AddGameModule(game);
    modules.AddGameModule(title);

    auto* states = qor::vyn::mem::New<CGameStates>(mApp->GetGuiSystem(), &modules);
    mApp->RegisterService(states);
    qor::res::CResIdQDF<qor::res::CBinRes> id(mApp->GetResManager(), qor::resFileId("game.states"));
    const qor::res::CResRef document(id.Load());
    const qor::res::CResLock root(document);
    ASSERT_FALSE(root.IsEmpty());
    states->Load(root);

    ASSERT_TRUE(states->SetState("start"));
    EXPECT_EQ(mLog, (TLog{"Title:enter"}));
    Frames(950);
    EXPECT_EQ(states->GetCurrentStateName(), Name("start"));
    Frames(100);
    EXPECT_EQ(states->GetCurrentStateName(), Name("play"));
    EXPECT_EQ(mLog, (TLog{"Title:enter", "Game:enter"}));
    Frames(200);
    EXPECT_GE(game->mUpdates, 3);

    // A touch ends: the dispatcher hands it to the application in the next
    // frame, the engine leaves it, the title module turns it into "ANYKEY".
    qor::vyn::input::TMouseEvent touch;
    touch.mAction = qor::vyn::input::eMouseRelease;
    qor::vyn::input::InputDispatcher::SendEvent(qor::vyn::input::TInputEvent(touch));
    Frames(50);
    EXPECT_EQ(states->GetCurrentStateName(), Name("over"));
    // Offered in table order: "Game" declines, "Title" takes it.
    EXPECT_EQ(mLog, (TLog{"Title:enter", "Game:enter", "Game:mouse", "Title:mouse", "Title:leave"}));
    EXPECT_EQ(modules.GetModuleState(modules.GetGameModuleIDFromName("Game")), CGameModuleManager::eEnabled);
}

} // namespace
} // namespace gstest
