// The scene triggers the game module sends: the rink stage prepares the
// scenery for play, entering play (here at the announcement, which cuts the
// intro short) shows it, a pause stops its animations and the end of the
// pause resumes them, each once and in that order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_module_fixture.h"
#include "play_test_access.h"

namespace gametest {
namespace {

std::vector<std::string> Triggers(const CRecServices& services)
{
    std::vector<std::string> out;
    for (const std::string& line : services.mLog)
        if (line.rfind("trigger ", 0) == 0) out.push_back(line.substr(8));
    return out;
}

TEST_F(CGameModuleTest, TheSceneTriggersFollowLoadingEnteringAndPausing)
{
    mServices.mLog.clear();
    mGame->LoadPlayfield();
    mGame->OnEnter();
    mGame->SetPaused(true);
    mGame->SetPaused(false);
    const std::vector<std::string> expected = {"Init20", "StopIntro20", "Show20", "PauseAnimations20",
                                               "ResumeAnimations20"};
    EXPECT_EQ(Triggers(mServices), expected);
    // Without a scene (this host has none) the rink keeps no logo and the
    // stage still completes.
    EXPECT_FALSE(mGame->Snapshot().mHasRinkLogo);
}

TEST_F(CGameModuleTest, WithoutARinkTheRinkStageDoesNothing)
{
    mGame->OnLeave();
    mServices.mLog.clear();
    mGame->LoadPlayfield();
    EXPECT_TRUE(Triggers(mServices).empty());
}

} // namespace
} // namespace gametest
