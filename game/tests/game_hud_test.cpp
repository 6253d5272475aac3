// The HUD the host makes for each load: a load gives the game module a new
// one over the input manager it just made, and a second load without
// leaving replaces it (the first is deleted, nothing keeps the old input
// manager); a host that draws nothing leaves the HUD the module has.
#include <gtest/gtest.h>

#include <vector>

#include "game/InputManager.h"
#include "game_module_fixture.h"
#include "play_test_access.h"

namespace gametest {
namespace {

class CHUDHost : public CRecServices {
public:
    IPlayHUD* MakeHUD(CInputManager* input, const CPlayContext& context) override
    {
        mInputs.push_back(input);
        mContexts.push_back(&context);
        return new CRecHUD();
    }
    std::vector<CInputManager*> mInputs;
    std::vector<const CPlayContext*> mContexts;
};

TEST_F(CGameModuleTest, EachLoadTakesANewHUDFromTheHost)
{
    // The fixture's host draws nothing: its recording HUD stays.
    mGame->LoadProcessEnd();
    EXPECT_EQ(TPlayTestAccess::HUD(*mGame), mHUD);

    CHUDHost host;
    mGame->SetServices(&host);
    mGame->LoadProcessEnd();
    IPlayHUD* first = TPlayTestAccess::HUD(*mGame);
    EXPECT_NE(first, mHUD);
    mGame->LoadProcessEnd();
    EXPECT_NE(TPlayTestAccess::HUD(*mGame), nullptr);
    ASSERT_EQ(host.mInputs.size(), 2u);
    EXPECT_EQ(host.mInputs.back(), TPlayTestAccess::InputManager(*mGame));
    EXPECT_EQ(host.mContexts.back(), &mGame->Context()) << "the HUD reads play's settings from the module's context";
    mGame->OnLeave();
    EXPECT_EQ(TPlayTestAccess::HUD(*mGame), nullptr);
    mGame->SetServices(&mServices);
}

} // namespace
} // namespace gametest
